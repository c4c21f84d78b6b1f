/*
 * Works out 4:3 sizes in integers. The window functions take the frame off the usable area before
 * testing a size; the picture functions work on the pixels inside.
 */
#include "picture/geometry.h"

#include <algorithm>

#include "services/display.h"

namespace flackershow {
namespace {

// Width of a 4:3 area `h` rows high, to the nearest pixel.
int width_for(int h) { return (h * 4 + 1) / 3; }
int height_for(int w) { return (w * 3 + 2) / 4; }

}  // namespace

Size default_window_size(Size usable) {
  Size best{640, 480};
  const Size room{usable.w - frame_allowance.w, usable.h - frame_allowance.h};
  // With 1920 x 1080 usable the room is 1904 x 1032: k = 2 gives 933 x 700, and k = 3 stops at
  // 1050 rows.
  for (int k = 2; page_height * k <= room.h; ++k) {
    int h = page_height * k;
    if (width_for(h) > room.w) break;
    best = {width_for(h), h};
  }
  return best;
}

Size scaled_window_size(int scale) { return {width_for(page_height * scale), page_height * scale}; }

int fitting_scale(Size usable, int asked) {
  const Size room{usable.w - frame_allowance.w, usable.h - frame_allowance.h};
  int scale = std::max(1, asked);
  while (scale > 1) {
    const Size size = scaled_window_size(scale);
    if (size.w <= room.w && size.h <= room.h) break;
    --scale;
  }
  return scale;
}

Rect picture_rect(Size output) {
  if (output.w <= 0 || output.h <= 0) return {};
  int w = output.w;
  int h = height_for(w);
  if (h > output.h) {
    h = output.h;
    w = std::min(output.w, width_for(h));
  }
  return {(output.w - w) / 2, (output.h - h) / 2, w, h};
}

Size whole_factor_size(Size picture) {
  // A 1280 x 960 picture gives factors 2 and 2, hence 1280 x 700. One smaller than the page keeps
  // factor 1, so the result can exceed it.
  int fx = std::max(1, picture.w / page_width);
  int fy = std::max(1, picture.h / page_height);
  return {page_width * fx, page_height * fy};
}

}  // namespace flackershow
