/*
 * Draws into the two graphics pages of the shared state, one byte per pixel. A typical operation
 * counts itself, checks the mode, rounds its reals to 16-bit integers, draws into the page
 * canvas() picks and calls touch_page(), which marks the picture dirty only if that page is the
 * one shown. Blocks pass through a planar byte store: save_block packs the pixels, decode unpacks
 * them into bytes and spans, and combine xors them into a page. Counting comes before the checks,
 * so that an error holds the position of the operation that failed.
 */
#include "services/screen.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "services/machine.h"
#include "services/numeric.h"

namespace flackershow {
namespace {

bool on_screen(int x, int y) { return x >= 0 && x < page_width && y >= 0 && y < page_height; }

// Byte b of a bit plane spread over eight pixels: pixel i (leftmost first)
// gets bit 7 - i as 0 or 1, so four planes combine by shifts and ors. Pixel i
// is byte i of the word as memory holds it, its low byte first.
static_assert(std::endian::native == std::endian::little);
// For example, b = 0x81 has its first and last pixel set and gives 0x0100000000000001.
constexpr std::array<std::uint64_t, 256> make_spread_table() {
  std::array<std::uint64_t, 256> table{};
  for (int b = 0; b < 256; ++b) {
    for (int i = 0; i < 8; ++i) table[b] |= std::uint64_t((b >> (7 - i)) & 1) << (8 * i);
  }
  return table;
}
constexpr auto spread = make_spread_table();

// Sets n pixels: short runs (the candle's body is 31 wide) by whole words,
// which beat a memset call there, long ones by memset.
void fill_run(std::uint8_t* at, int n, std::uint8_t colour) {
  if (n >= 512) {
    std::memset(at, colour, n);
    return;
  }
  if (n < 8) {
    for (int i = 0; i < n; ++i) at[i] = colour;
    return;
  }
  // The product repeats the colour in each of the eight bytes: colour 4 gives 0x0404040404040404.
  const std::uint64_t word = 0x0101010101010101ull * colour;
  for (int i = 0; i + 8 <= n; i += 8) std::memcpy(at + i, &word, 8);
  // The last word ends exactly at n and may overlap the one before: for n = 31 the loop writes
  // bytes 0 to 23 and this writes 23 to 30. It relies on n being at least 8.
  std::memcpy(at + n - 8, &word, 8);
}

// The decoded pixels never overlap the page they go into.
void xor_into(std::uint8_t* __restrict to, const std::uint8_t* __restrict from, int n) {
  for (int i = 0; i < n; ++i) to[i] ^= from[i];
}

}  // namespace

// The pixels fit any block whose store has as many bytes: w * h is at most
// 8 * ceil(w / 8) * h, which is 2 * (bytes - 4).
SavedBlock::SavedBlock(int w, int h)
    : store_(saved_block_size(w, h)),
      pixels_(2 * (saved_block_size(w, h) - 4)),
      spans_(page_height) {}

// Sized once for a whole page, so that flood_fill can store entries without growing the stack.
Screen::Screen(MachineState& state) : m_(state) { fill_stack_.resize(page_pixels); }

void Screen::need_graphics() const {
  if (m_.mode != Mode::graphics) m_.fail(ErrorCode::argument_out_of_range);
}

std::uint8_t Screen::colour_or_ink(std::optional<double> colour) const {
  return colour ? to_colour(m_, *colour) : ink_;
}

Page& Screen::canvas() { return m_.pages[m_.draw_page]; }

int Screen::drawing_page() const { return m_.draw_page; }
int Screen::shown_page() const { return m_.shown_page; }
// Only the low bit of index counts, which keeps the access inside the two pages.
const Page& Screen::page(int index) const { return m_.pages[index & 1]; }

void Screen::set_pixel(int x, int y, std::uint8_t colour) {
  // Clipping happens here, pixel by pixel, so callers may pass coordinates off the screen.
  if (on_screen(x, y)) canvas()[y * page_width + x] = colour;
}

void Screen::select_mode(double mode) {
  m_.count();
  // The mode is rounded before the test, so 8.6 passes as 9.
  if (to_int16(m_, mode) != 9) m_.fail(ErrorCode::argument_out_of_range);
  m_.mode = Mode::graphics;
  for (Page& page : m_.pages) page.fill(0);
  m_.draw_page = 0;
  m_.shown_page = 0;
  ink_ = 15;
  m_.present();
}

void Screen::select_pages(double draw, double shown) {
  m_.count();
  int d = to_int16(m_, draw);
  int s = to_int16(m_, shown);
  // Both numbers are checked before either is stored, so a failure leaves the selection as it was.
  if ((d != 0 && d != 1) || (s != 0 && s != 1)) m_.fail(ErrorCode::argument_out_of_range);
  bool switched = s != m_.shown_page;
  m_.draw_page = d;
  m_.shown_page = s;
  // Drawing on the hidden page does not set shown_dirty, so a switch has to present by itself. In
  // text mode the numbers are stored but nothing is presented.
  if (m_.mode == Mode::graphics && (switched || m_.shown_dirty)) m_.present();
}

void Screen::clear_page() {
  m_.count();
  if (m_.mode == Mode::text) {
    m_.text.fill(TextCell{});
    m_.cursor_row = 1;
    m_.cursor_column = 1;
    m_.shown_dirty = true;
    return;
  }
  canvas().fill(0);
  m_.touch_page();
}

void Screen::set_ink(double colour) {
  m_.count();
  ink_ = to_colour(m_, colour);
}

// Traced from the end with the smaller x (for equal x from (x2, y2)), moving
// the minor coordinate when the decision value is not negative.
void Screen::line(int x1, int y1, int x2, int y2, std::uint8_t colour) {
  // A tie in the decision value is settled along the direction of travel; starting from a fixed
  // end makes a line and its reverse set the same pixels.
  int x = x2, y = y2, end_x = x1, end_y = y1;
  if (x1 < x2) {
    x = x1, y = y1, end_x = x2, end_y = y2;
  }
  // A line whose bounding box misses the screen draws nothing.
  if (std::max(x, end_x) < 0 || std::min(x, end_x) >= page_width || std::max(y, end_y) < 0 ||
      std::min(y, end_y) >= page_height) {
    return;
  }
  // x never decreases along the line, so -1 arises only for equal x, where x does not move at all.
  int step_x = end_x > x ? 1 : -1;
  int step_y = end_y > y ? 1 : -1;
  int dx = std::abs(end_x - x);
  int dy = std::abs(end_y - y);
  set_pixel(x, y, colour);
  if (dx >= dy) {
    // The sign of d tells whether y moves along with x. From (0, 0) to (4, 2) d starts at 0 and
    // goes -4, 0, -4, 0, which sets (0, 0), (1, 1), (2, 1), (3, 2) and (4, 2).
    int d = 2 * dy - dx;
    for (int i = 0; i < dx; ++i) {
      if (d >= 0) {
        y += step_y;
        d += 2 * dy - 2 * dx;
      } else {
        d += 2 * dy;
      }
      x += step_x;
      set_pixel(x, y, colour);
    }
  } else {
    // The same walk with the axes exchanged: y moves at each step, x when d is not negative.
    int d = 2 * dx - dy;
    for (int i = 0; i < dy; ++i) {
      if (d >= 0) {
        x += step_x;
        d += 2 * dx - 2 * dy;
      } else {
        d += 2 * dx;
      }
      y += step_y;
      set_pixel(x, y, colour);
    }
  }
}

void Screen::draw_line(double x1, double y1, double x2, double y2, std::optional<double> colour,
                       Shape shape) {
  m_.count();
  need_graphics();
  int ax = to_int16(m_, x1), ay = to_int16(m_, y1);
  int bx = to_int16(m_, x2), by = to_int16(m_, y2);
  std::uint8_t c = colour_or_ink(colour);
  switch (shape) {
    case Shape::line:
      line(ax, ay, bx, by, c);
      break;
    case Shape::box:
      // The sides share their corners; setting a corner twice is harmless because the colour is
      // stored, not xored.
      line(ax, ay, bx, ay, c);
      line(bx, ay, bx, by, c);
      line(ax, by, bx, by, c);
      line(ax, ay, ax, by, c);
      break;
    case Shape::filled_box: {
      int left = std::max(std::min(ax, bx), 0);
      int right = std::min(std::max(ax, bx), page_width - 1);
      int top = std::max(std::min(ay, by), 0);
      int bottom = std::min(std::max(ay, by), page_height - 1);
      // A box wholly off the screen leaves the clipping with crossed edges: x from 700 to 800
      // gives left 700 and right 639.
      if (left > right || top > bottom) break;
      std::uint8_t* row = &canvas()[top * page_width + left];
      if (right - left + 1 == page_width) {  // whole rows lie end to end
        std::memset(row, c, static_cast<std::size_t>(bottom - top + 1) * page_width);
        break;
      }
      for (int y = top; y <= bottom; ++y, row += page_width) fill_run(row, right - left + 1, c);
      break;
    }
  }
  m_.touch_page();
}

void Screen::plot(double x, double y, std::optional<double> colour) {
  m_.count();
  need_graphics();
  int px = to_int16(m_, x), py = to_int16(m_, y);
  set_pixel(px, py, colour_or_ink(colour));
  m_.touch_page();
}

// Gives the result of one plot per pixel, including the operation count. With skip_zero, entries
// of 0 are neither drawn nor counted. The fast path runs only when no single plot could fail.
void Screen::plot_row(int x, int y, std::span<const std::uint8_t> colours, bool skip_zero) {
  if (colours.empty()) return;
  const auto n = static_cast<std::int64_t>(colours.size());
  auto in_int16 = [](std::int64_t v) { return v >= -32768 && v <= 32767; };
  // n is 64 bits wide, so x + n - 1 cannot overflow before it is tested.
  if (m_.mode != Mode::graphics || !in_int16(x) || !in_int16(y) || !in_int16(x + n - 1)) {
    // Some pixel may fail: each through plot, for the error at its position.
    for (std::int64_t i = 0; i < n; ++i) {
      const std::uint8_t colour = colours[static_cast<std::size_t>(i)];
      if (!skip_zero || colour != 0) plot(static_cast<double>(x + i), y, colour);
    }
    return;
  }
  std::uint64_t plotted = colours.size();
  if (skip_zero)
    plotted -= static_cast<std::uint64_t>(std::count(colours.begin(), colours.end(), 0));
  if (plotted == 0) return;
  // Pixels off the screen count too, just as a plot there would.
  m_.operations += plotted;
  if (y >= 0 && y < page_height) {
    std::uint8_t* row = &canvas()[y * page_width];
    const int right = static_cast<int>(std::min<std::int64_t>(x + n, page_width));
    // Clipped on both sides: with x = -5 the first pixel drawn is px 0, from colours[5].
    for (int px = std::max(x, 0); px < right; ++px) {
      const std::uint8_t colour = colours[px - x];
      // The skip looks at the whole byte, the store at its low four bits: 16 is not skipped and
      // writes colour 0.
      if (!skip_zero || colour != 0) row[px] = colour & 15;
    }
  }
  m_.touch_page();
}

int Screen::pixel_at(double x, double y) {
  m_.count();
  need_graphics();
  int px = to_int16(m_, x), py = to_int16(m_, y);
  // Off the screen the answer is -1, which no colour can be; it is not an error.
  return on_screen(px, py) ? canvas()[py * page_width + px] : -1;
}

// The store holds width and height, low byte first, then for each row four planes from bit 3 down
// to bit 0, each (w + 7) / 8 bytes long with the leftmost pixel in the high bit. A 10 x 2 block
// takes 4 + 2 * 4 * 2 = 20 bytes.
void Screen::save_block(double x1, double y1, double x2, double y2, std::span<std::uint8_t> store) {
  m_.count();
  need_graphics();
  int ax = to_int16(m_, x1), ay = to_int16(m_, y1);
  int bx = to_int16(m_, x2), by = to_int16(m_, y2);
  if (!on_screen(ax, ay) || !on_screen(bx, by)) m_.fail(ErrorCode::argument_out_of_range);
  int left = std::min(ax, bx), top = std::min(ay, by);
  // Both corners belong to the block and may come in either order: x from 12 to 10 is 3 wide.
  int w = std::abs(bx - ax) + 1, h = std::abs(by - ay) + 1;
  if (store.size() < saved_block_size(w, h)) m_.fail(ErrorCode::argument_out_of_range);
  store[0] = static_cast<std::uint8_t>(w & 0xFF);
  store[1] = static_cast<std::uint8_t>(w >> 8);
  store[2] = static_cast<std::uint8_t>(h & 0xFF);
  store[3] = static_cast<std::uint8_t>(h >> 8);
  const int row_bytes = (w + 7) / 8;
  std::uint8_t* out = store.data() + 4;
  // The loop below only sets bits, so old contents of the store would otherwise show through.
  std::memset(out, 0, saved_block_size(w, h) - 4);
  for (int row = 0; row < h; ++row) {
    const std::uint8_t* pixels = &canvas()[(top + row) * page_width + left];
    for (int plane = 3; plane >= 0; --plane, out += row_bytes) {
      for (int i = 0; i < w; ++i) {
        if ((pixels[i] >> plane) & 1) out[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
      }
    }
  }
}

// The pixels and spans of the block the store's header gives.
void Screen::decode(SavedBlock& block) {
  const std::uint8_t* store = block.store_.data();
  // The bytes 0x80 and 0x02 give 640.
  const int w = store[0] | store[1] << 8;
  const int h = store[2] | store[3] << 8;
  const int row_bytes = (w + 7) / 8;
  const int groups = w / 8;
  const std::uint8_t* in = store + 4;
  std::uint8_t* out = block.pixels_.data();
  for (int row = 0; row < h; ++row, in += 4 * row_bytes, out += w) {
    const std::uint8_t* p3 = in;
    const std::uint8_t* p2 = in + row_bytes;
    const std::uint8_t* p1 = in + 2 * row_bytes;
    const std::uint8_t* p0 = in + 3 * row_bytes;
    for (int g = 0; g < groups; ++g) {
      // Each table byte is 0 or 1, so a shift by up to 3 stays within its byte, and the four
      // planes join into a colour of 0 to 15.
      std::uint64_t bits =
          spread[p3[g]] << 3 | spread[p2[g]] << 2 | spread[p1[g]] << 1 | spread[p0[g]];
      std::memcpy(out + 8 * g, &bits, 8);
    }
    // The last w % 8 pixels go one at a time: for w = 31 these are pixels 24 to 30.
    for (int i = groups * 8; i < w; ++i) {
      int shift = 7 - i % 8;
      out[i] = static_cast<std::uint8_t>(
          ((p3[i / 8] >> shift) & 1) << 3 | ((p2[i / 8] >> shift) & 1) << 2 |
          ((p1[i / 8] >> shift) & 1) << 1 | ((p0[i / 8] >> shift) & 1));
    }
    // Finds the stretch that holds the nonzero pixels; xor with 0 changes nothing, so combine can
    // pass over the rest of the row.
    int begin = 0, end = w;
    while (begin < end && out[begin] == 0) ++begin;
    while (end > begin && out[end - 1] == 0) --end;
    // Whole words where the row allows: the pixels added are 0.
    begin &= ~7;
    // In a row 31 wide with pixels 10 to 20 set, the span becomes 8 to 24. The limit w keeps it
    // from reaching into the next row.
    end = std::min((end + 7) & ~7, w);
    block.spans_[row] = {static_cast<std::uint16_t>(begin), static_cast<std::uint16_t>(end)};
  }
}

void Screen::save_block(double x1, double y1, double x2, double y2, SavedBlock& block) {
  // The store has to be filled first, since decode takes the size from its header.
  save_block(x1, y1, x2, y2, std::span(block.store_));
  decode(block);
}

Screen::BlockPlace Screen::restore_place(std::span<const std::uint8_t> store, double x, double y) {
  m_.count();
  need_graphics();
  int left = to_int16(m_, x), top = to_int16(m_, y);
  // The header needs these four bytes before w and h can be read.
  if (store.size() < 4) m_.fail(ErrorCode::argument_out_of_range);
  const int w = store[0] | store[1] << 8;
  const int h = store[2] | store[3] << 8;
  // Blocks are not clipped: one 31 wide may start at column 609 at most. combine writes without
  // bounds checks and relies on this test.
  if (store.size() < saved_block_size(w, h) || left < 0 || top < 0 || left + w > page_width ||
      top + h > page_height) {
    m_.fail(ErrorCode::argument_out_of_range);
  }
  return {left, top, w, h};
}

// Because the pixels are xored, drawing a block twice at one place brings back what was there.
// place.w is also the row stride of pixels_, so place must come from the same block's header.
void Screen::combine(const SavedBlock& block, BlockPlace place) {
  const std::uint8_t* from = block.pixels_.data();
  for (int row = 0; row < place.h; ++row, from += place.w) {
    std::uint8_t* pixels = &canvas()[(place.top + row) * page_width + place.left];
    const SavedBlock::Span span = block.spans_[row];
    xor_into(pixels + span.begin, from + span.begin, span.end - span.begin);
  }
  m_.touch_page();
}

void Screen::restore_block(std::span<const std::uint8_t> store, double x, double y) {
  const BlockPlace place = restore_place(store, x, y);
  std::memcpy(scratch_.store_.data(), store.data(), saved_block_size(place.w, place.h));
  // A raw store has to be unpacked on each call, while a SavedBlock was decoded when it was saved.
  decode(scratch_);
  combine(scratch_, place);
}

void Screen::restore_block(const SavedBlock& block, double x, double y) {
  combine(block, restore_place(block.store_, x, y));
}

// Every pixel is pushed at most once, since it takes the ink as it is pushed,
// so the stack never holds more than one page of entries.
void Screen::flood_fill(double x, double y) {
  m_.count();
  need_graphics();
  int sx = to_int16(m_, x), sy = to_int16(m_, y);
  Page& page = canvas();
  // The ink is also the border colour: the fill replaces other colours until it meets ink. A start
  // off the screen or already on ink changes nothing.
  if (!on_screen(sx, sy) || page[sy * page_width + sx] == ink_) return;
  std::size_t top = 0;
  auto push = [&](int px, int py) {
    std::uint32_t at = static_cast<std::uint32_t>(py * page_width + px);
    if (page[at] == ink_) return;
    page[at] = ink_;
    fill_stack_[top++] = at;
  };
  push(sx, sy);
  while (top > 0) {
    std::uint32_t at = fill_stack_[--top];
    // Undoes y * 640 + x: entry 1290 is column 10 of row 2.
    int px = static_cast<int>(at % page_width), py = static_cast<int>(at / page_width);
    // The edge tests keep the fill from running off one end of a row into the next, and from
    // leaving the page.
    if (px > 0) push(px - 1, py);
    if (px < page_width - 1) push(px + 1, py);
    if (py > 0) push(px, py - 1);
    if (py < page_height - 1) push(px, py + 1);
  }
  m_.touch_page();
}

}  // namespace flackershow
