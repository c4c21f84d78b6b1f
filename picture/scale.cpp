#include "picture/scale.h"

#include <algorithm>

namespace flackershow {
namespace {

// The source index under the centre of output index i, for `out` outputs
// over `in` inputs: floor((i + 1/2) * in / out), in integers.
std::vector<int> centres(int out, int in) {
  std::vector<int> source(out);
  for (int i = 0; i < out; ++i) {
    source[i] = static_cast<int>((2LL * i + 1) * in / (2LL * out));
  }
  return source;
}

// For s = 0 .. in, the first output index whose source is s or later.
std::vector<int> firsts(const std::vector<int>& source, int in) {
  std::vector<int> first(in + 1);
  for (int s = 0; s <= in; ++s) {
    first[s] = static_cast<int>(std::lower_bound(source.begin(), source.end(), s) - source.begin());
  }
  return first;
}

}  // namespace

PageScale::PageScale(int width, int height)
    : width_(width),
      height_(height),
      column_(centres(width, page_width)),
      row_(centres(height, page_height)),
      first_column_(firsts(column_, page_width)),
      first_row_(firsts(row_, page_height)) {}

Rect PageScale::covering(const Rect& page_rect) const {
  if (page_rect.empty()) return {};
  const int x0 = first_column_[page_rect.x];
  const int x1 = first_column_[page_rect.x + page_rect.w];
  const int y0 = first_row_[page_rect.y];
  const int y1 = first_row_[page_rect.y + page_rect.h];
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

void PageScale::scale(const Page& page, const Rect& out_rect, std::uint8_t* out) const {
  for (int y = out_rect.y; y < out_rect.y + out_rect.h; ++y) {
    std::uint8_t* to = out + static_cast<std::ptrdiff_t>(y) * width_;
    // Rows showing the same page row are equal: copy the one above.
    if (y > out_rect.y && row_[y] == row_[y - 1]) {
      std::copy_n(to - width_ + out_rect.x, out_rect.w, to + out_rect.x);
      continue;
    }
    const std::uint8_t* from = page.data() + row_[y] * page_width;
    for (int x = out_rect.x; x < out_rect.x + out_rect.w; ++x) to[x] = from[column_[x]];
  }
}

const PageScale& aspect_scale() {
  static const PageScale scale(aspect_width, aspect_height);
  return scale;
}

}  // namespace flackershow
