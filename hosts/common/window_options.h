// What a window host takes from the command line, the same on every system.
#pragma once

namespace flackershow {

struct WindowOptions {
  bool fullscreen = false;  // start in fullscreen (the desktop's, borderless on Windows)
  int scale = 0;            // a window scale x 350 rows high (1 to max_window_scale,
                            // picture/geometry.h); 0: the largest that fits
};

}  // namespace flackershow
