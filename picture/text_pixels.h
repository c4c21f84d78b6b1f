// The text screen as the EGA showed it: 80 x 25 cells of the 8 x 14 font fill
// exactly 640 x 350 pixels. Any presenter (window, web page, the recorder's
// title picture) draws the text screen through this.
#pragma once

#include "services/display.h"

namespace flackershow {

// Draws every cell into `out` as colour indices: the glyph's pixels in the
// cell's foreground (attribute bits 0-3), the rest in its background (bits 4-6).
void draw_text_screen(const TextScreen& text, Page& out);

}  // namespace flackershow
