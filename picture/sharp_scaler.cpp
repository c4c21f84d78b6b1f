/*
 * Works out in advance which one or two picture pixels each output column and row mixes, then uses
 * those taps to redraw what a changed rectangle reaches. set_output() fills the taps and must run
 * before scale(). Taps count from the picture's corner, so scale() adds the picture's offset when
 * it writes.
 */
#include "picture/sharp_scaler.h"

#include <algorithm>

#include "services/display.h"

namespace flackershow {
namespace {

// Mixes two 0xAARRGGBB pixels, `w` 256ths of `q`, each channel rounded.
inline std::uint32_t mix(std::uint32_t p, std::uint32_t q, int w) {
  if (w == 0) return p;
  const auto a = static_cast<std::uint32_t>(full_weight - w);
  const auto b = static_cast<std::uint32_t>(w);
  // Two channels are mixed at once, each in a 16-bit lane. The largest sum, 255 * 256 + 128 =
  // 65408, still fits, so nothing carries into the neighbouring channel.
  std::uint32_t even = ((p & 0x00FF00FFu) * a + (q & 0x00FF00FFu) * b + 0x00800080u) >> 8;
  // Not shifted back: these channels were moved down 8 bits first, so their results already sit in
  // the high byte of each lane.
  std::uint32_t odd = (((p >> 8) & 0x00FF00FFu) * a + ((q >> 8) & 0x00FF00FFu) * b + 0x00800080u);
  return (even & 0x00FF00FFu) | (odd & 0xFF00FF00u);
}

// The output range [first, last) whose taps reach picture pixels [from, to).
std::pair<int, int> reach(const std::vector<Tap>& taps, int from, int to) {
  auto touches = [&](const Tap& t) {
    return (t.first >= from && t.first < to) ||
           (t.second_weight > 0 && t.second >= from && t.second < to);
  };
  // Taps never step backwards along the axis, so those that touch form one run. If a shrunken
  // picture skips the pixels, both ends meet and the range is empty.
  int first = 0;
  while (first < static_cast<int>(taps.size()) && !touches(taps[first])) ++first;
  int last = first;
  while (last < static_cast<int>(taps.size()) && touches(taps[last])) ++last;
  return {first, last};
}

}  // namespace

std::vector<Tap> sharp_taps(int picture_length, int whole_length, int length) {
  std::vector<Tap> taps(std::max(length, 0));
  const int factor = whole_length / picture_length;
  // The centre of output pixel x lies at (2x + 1) * whole / (2 * length) in
  // the enlarged picture; the linear step mixes the two pixels around it.
  const std::int64_t denominator = 2 * static_cast<std::int64_t>(length);
  for (int x = 0; x < length; ++x) {
    // Subtracting `length` moves the origin half a pixel, to the first enlarged pixel's centre.
    // For 640 enlarged to 1280 and shown at 1600, x = 2 gives 4800 / 3200: index 1, weight 128, so
    // picture pixels 0 and 1 are mixed about equally.
    std::int64_t position = (2 * x + 1) * static_cast<std::int64_t>(whole_length) - length;
    std::int64_t index = 0;
    std::int64_t weight = 0;
    if (position > 0) {
      index = position / denominator;
      weight = ((position % denominator) * full_weight + length) / denominator;
      // Rounding can reach 256, which is the next pixel alone; carrying it keeps the weight below
      // full_weight.
      if (weight == full_weight) {
        ++index;
        weight = 0;
      }
    }
    if (index >= whole_length - 1) {
      index = whole_length - 1;
      weight = 0;
    }
    Tap& tap = taps[x];
    tap.first = static_cast<int>(index / factor);
    tap.second = static_cast<int>((index + 1 < whole_length ? index + 1 : index) / factor);
    // Both neighbours often lie in the same enlarged picture pixel; a zero weight then lets
    // scale() skip the mixing.
    tap.second_weight = tap.second == tap.first ? 0 : static_cast<int>(weight);
    if (tap.second_weight == 0) tap.second = tap.first;
  }
  return taps;
}

void SharpScaler::set_output(Size output) {
  output_ = output;
  picture_ = picture_rect(output);
  Size whole = whole_factor_size({picture_.w, picture_.h});
  columns_ = sharp_taps(page_width, whole.w, picture_.w);
  rows_ = sharp_taps(page_height, whole.h, picture_.h);
}

Rect SharpScaler::scale(const std::uint32_t* picture, Rect dirty, std::uint32_t* out,
                        int pitch) const {
  // Bars are painted only for the exact whole page, so the first draw after set_output() needs
  // that rectangle.
  const bool full = dirty == Rect{0, 0, page_width, page_height};
  if (full) {
    for (int y = 0; y < output_.h; ++y) std::fill_n(out + y * pitch, output_.w, 0xFF000000u);
  }
  auto [x0, x1] = reach(columns_, dirty.x, dirty.x + dirty.w);
  auto [y0, y1] = reach(rows_, dirty.y, dirty.y + dirty.h);
  for (int y = y0; y < y1; ++y) {
    const Tap& row = rows_[y];
    const std::uint32_t* upper = picture + row.first * page_width;
    const std::uint32_t* lower = picture + row.second * page_width;
    std::uint32_t* to = out + (picture_.y + y) * pitch + picture_.x;
    for (int x = x0; x < x1; ++x) {
      const Tap& column = columns_[x];
      std::uint32_t top = mix(upper[column.first], upper[column.second], column.second_weight);
      if (row.second_weight != 0) {
        std::uint32_t bottom = mix(lower[column.first], lower[column.second], column.second_weight);
        top = mix(top, bottom, row.second_weight);
      }
      to[x] = top;
    }
  }
  if (full) return {0, 0, output_.w, output_.h};
  return {picture_.x + x0, picture_.y + y0, x1 - x0, y1 - y0};
}

}  // namespace flackershow
