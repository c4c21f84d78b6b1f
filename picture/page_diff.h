// Where two pictures of the screen differ, and the page a presenter showed
// last: the one search and the one copy every presenter (window, terminal,
// web page, GIF, video) uses to send only what changed.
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

// The smallest rectangle holding both; an empty one adds nothing.
inline Rect unite(Rect a, Rect b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  const int x = a.x < b.x ? a.x : b.x;
  const int y = a.y < b.y ? a.y : b.y;
  const int right = a.x + a.w > b.x + b.w ? a.x + a.w : b.x + b.w;
  const int bottom = a.y + a.h > b.y + b.h ? a.y + a.h : b.y + b.h;
  return {x, y, right - x, bottom - y};
}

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

// The page as a presenter last showed it. Each presenter keeps one: it asks
// what changed, sends that, and brings the mirror up to date.
class PageMirror {
 public:
  // What differs between `page` and the mirror: the whole page when the
  // mirror holds nothing (at first, after forget()); empty when equal.
  Rect changed(const Page& page) const {
    return valid_ ? changed_region(page, shown_) : whole_page;
  }

  // Copies the rows of `part` from `page` into the mirror, which then holds
  // something.
  void take(const Page& page, Rect part);

  // changed(), then take() of it: the part of `page` that is new.
  Rect update(const Page& page) {
    const Rect part = changed(page);
    take(page, part);
    return part;
  }

  // The next update is of the whole page: the shown picture was replaced
  // (the text screen, a new size, a new run).
  void forget() { valid_ = false; }

  const Page& shown() const { return shown_; }

 private:
  Page shown_{};
  bool valid_ = false;
};

}  // namespace flackershow
