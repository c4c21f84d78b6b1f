// A page at another size, by nearest neighbour: every output pixel takes the
// colour index of the page pixel under its centre, so a scaled picture keeps
// the 16 colours exactly. The monitor showed the 640 x 350 page at 4:3;
// `aspect_scale()` is that picture at 1280 x 960, each column doubled and
// each row repeated 2 or 3 times, spread evenly.
#pragma once

#include <cstdint>
#include <vector>

#include "picture/page_diff.h"
#include "services/display.h"

namespace flackershow {

inline constexpr int aspect_width = 1280;
inline constexpr int aspect_height = 960;

class PageScale {
 public:
  // The page at `width` x `height` (each 1 or more); 640 x 350 is the page
  // itself.
  PageScale(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  Size size() const { return {width_, height_}; }

  // The page column and row that output column `x` and row `y` show.
  int source_column(int x) const { return column_[x]; }
  int source_row(int y) const { return row_[y]; }

  // The output pixels that show pixels of `page_rect` (a rectangle of the
  // page); empty when none does (a shrinking scale skips some).
  Rect covering(const Rect& page_rect) const;

  // Writes the output pixels inside `out_rect` of `page` scaled into `out`,
  // a picture of width() x height().
  void scale(const Page& page, const Rect& out_rect, std::uint8_t* out) const;
  void scale(const Page& page, std::uint8_t* out) const {
    scale(page, {0, 0, width_, height_}, out);
  }

 private:
  int width_, height_;
  std::vector<int> column_, row_;  // source of each output column and row
  // The first output column (row) showing page column (row) s or a later
  // one, for s = 0 .. page_width (page_height).
  std::vector<int> first_column_, first_row_;
};

// 1280 x 960, the picture as the monitor showed it.
const PageScale& aspect_scale();

}  // namespace flackershow
