/*
 * Finds the bounding box of changed pixels by narrowing each row from both ends, then merging the
 * row spans. The mirror copies such a box to stay equal to what was shown.
 */
#include "picture/page_diff.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace flackershow {

namespace {

// Rows are compared a word at a time; the pixel of lowest address is the
// word's low byte.
static_assert(std::endian::native == std::endian::little);
// Lets whole words cover a row exactly, with no tail to read past.
static_assert(page_width % 8 == 0);

std::uint64_t load_word(const std::uint8_t* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

}  // namespace

RowSpan row_change(const std::uint8_t* now, const std::uint8_t* before) {
  if (std::memcmp(now, before, page_width) == 0) return {};
  RowSpan span;
  // No bound is needed: memcmp has shown that a differing word exists, for this loop and the one
  // below.
  for (int x = 0;; x += 8) {
    if (const std::uint64_t d = load_word(now + x) ^ load_word(before + x)) {
      // If bytes 3 and 5 of the word at 16 differ, 24 to 31 low zero bits give first = 19, and 16
      // to 23 high ones give last = 16 + 7 - 2 = 21.
      span.first = x + std::countr_zero(d) / 8;
      break;
    }
  }
  for (int x = page_width - 8;; x -= 8) {
    if (const std::uint64_t d = load_word(now + x) ^ load_word(before + x)) {
      span.last = x + 7 - std::countl_zero(d) / 8;
      break;
    }
  }
  return span;
}

Rect changed_region(const Page& now, const Page& before) {
  int left = page_width;
  int right = -1;
  int top = page_height;
  int bottom = -1;
  for (int y = 0; y < page_height; ++y) {
    const RowSpan span = row_change(now.data() + y * page_width, before.data() + y * page_width);
    if (span.empty()) continue;
    left = std::min(left, span.first);
    right = std::max(right, span.last);
    top = std::min(top, y);
    bottom = y;
  }
  if (bottom < 0) return {};
  return {left, top, right - left + 1, bottom - top + 1};
}

void PageMirror::take(const Page& page, Rect part) {
  for (int y = part.y; y < part.y + part.h; ++y) {
    const std::size_t at = static_cast<std::size_t>(y) * page_width + part.x;
    std::memcpy(shown_.data() + at, page.data() + at, part.w);
  }
  // From here comparisons trust the whole mirror, including pixels outside `part`.
  valid_ = true;
}

}  // namespace flackershow
