// Where the 640 x 350 picture goes in a window: a 4:3 area (pixels of 35:48,
// as an EGA monitor showed them), centred with black bars, reached by
// enlarging the picture by whole factors first and filtering only the rest.
#pragma once

#include "picture/page_diff.h"

namespace flackershow {

// Room the window manager's frame (title bar, borders) takes around a window.
inline constexpr Size frame_allowance{16, 48};

// The window's first size: the largest 4:3 size whose height is a whole
// multiple (2 or more) of 350 rows that, with its frame, fits the desktop's
// usable area; else 640 x 480.
Size default_window_size(Size usable);

// The window asked for with --scale: `scale` x 350 rows high at 4:3.
inline constexpr int max_window_scale = 8;
Size scaled_window_size(int scale);

// The largest scale from 1 to `asked` whose window, with its frame, fits the
// desktop's usable area; 1 when none does.
int fitting_scale(Size usable, int asked);

// The largest 4:3 area that fits `output`, centred; empty for an empty output.
Rect picture_rect(Size output);

// The picture enlarged by the largest whole factor on each axis that does not
// exceed `picture` (at least 1): what nearest-neighbour scaling produces before
// linear filtering takes it the rest of the way.
Size whole_factor_size(Size picture);

}  // namespace flackershow
