// Where two pictures of the screen differ: the one search every presenter
// (window, terminal, web page, GIF) uses to send only what changed.
#pragma once

#include <cstdint>

#include "services/display.h"

namespace flackershow {

struct Size {
  int w = 0;
  int h = 0;
  bool operator==(const Size&) const = default;
};

// A rectangle of pixels; empty when w or h is 0.
struct Rect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  bool empty() const { return w <= 0 || h <= 0; }
  bool operator==(const Rect&) const = default;
};

inline constexpr Rect whole_page{0, 0, page_width, page_height};

// The first and last columns where two rows of a page differ; first > last
// (first = page_width, last = -1) where they are equal.
struct RowSpan {
  int first = page_width;
  int last = -1;
  bool empty() const { return last < first; }
};

RowSpan row_change(const std::uint8_t* now, const std::uint8_t* before);

// The bounding rectangle of the pixels where `now` differs from `before`;
// empty when the pages are equal.
Rect changed_region(const Page& now, const Page& before);

}  // namespace flackershow
