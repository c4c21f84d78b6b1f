// "Sharp" scaling of the 640 x 350 picture into a window's pixels: the picture
// enlarged by the largest whole factor on each axis by nearest neighbour, then
// taken the remaining fraction by linear filtering (pixel centres aligned), and
// placed in the 4:3 area of picture_rect with black bars around it. Both steps
// are folded into one pass with two taps per axis, so only the output pixels a
// changed part of the picture touches are recomputed.
#pragma once

#include <cstdint>
#include <vector>

#include "picture/geometry.h"

namespace flackershow {

// Weights of the linear step are in 256ths.
inline constexpr int full_weight = 256;

// For one output column (or row): the two picture pixels it mixes and the
// weight of the second.
struct Tap {
  int first = 0;
  int second = 0;
  int second_weight = 0;  // 0 .. full_weight - 1
  bool operator==(const Tap&) const = default;
};

// The taps of `length` output pixels showing `picture_length` picture pixels
// enlarged to `whole_length` (a whole multiple of picture_length) first.
std::vector<Tap> sharp_taps(int picture_length, int whole_length, int length);

class SharpScaler {
 public:
  // Prepares for an output of `output` pixels.
  void set_output(Size output);
  Size output() const { return output_; }
  Rect picture() const { return picture_; }

  // Scales the part `dirty` of `picture` (640 x 350 pixels of 0xAARRGGBB,
  // row after row) into `out` (output().w x output().h pixels, `pitch` pixels
  // a row) and returns the output rectangle it wrote. A full redraw (`dirty`
  // the whole picture) also blacks the bars.
  Rect scale(const std::uint32_t* picture, Rect dirty, std::uint32_t* out, int pitch) const;

 private:
  Size output_;
  Rect picture_;
  std::vector<Tap> columns_;
  std::vector<Tap> rows_;
};

}  // namespace flackershow
