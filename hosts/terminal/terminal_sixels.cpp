#include <algorithm>
#include <vector>

#include "hosts/terminal/terminal_image.h"

namespace flackershow {
namespace {

// One colour's sixels of a band, run-length coded, without the blank end.
void append_sixel_row(std::string& out, const std::uint8_t* bits, int width) {
  int x = 0;
  int end = width;
  while (end > 0 && bits[end - 1] == 0) --end;
  while (x < end) {
    int run = 1;
    while (x + run < end && bits[x + run] == bits[x]) ++run;
    const char sixel = static_cast<char>('?' + bits[x]);
    if (run > 3) {
      out += '!';
      append_number(out, run);
      out += sixel;
    } else {
      out.append(static_cast<std::size_t>(run), sixel);
    }
    x += run;
  }
}

// The colours of the fresh pixels in a rectangle, one bit each.
unsigned colours_in(TerminalImage& im, const Rect& r) {
  unsigned used = 0;
  for (int y = r.y; y < r.y + r.h; ++y) {
    const std::uint8_t* line = im.row(y);
    const std::uint8_t* is_fresh = im.fresh.data() + (line - im.shown.data());
    for (int x = r.x; x < r.x + r.w; ++x) used |= static_cast<unsigned>(is_fresh[x]) << line[x];
  }
  return used;
}

// The sixels of one band (up to 6 rows), a pass per colour.
void append_sixel_band(TerminalImage& im, const Rect& band, std::string& out) {
  const unsigned used = colours_in(im, band);
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(band.w));
  bool first = true;
  for (int i = 0; i < 16; ++i) {
    if (!(used & (1u << i))) continue;
    std::fill(bits.begin(), bits.end(), 0);
    for (int k = 0; k < band.h; ++k) {
      const std::uint8_t* line = im.row(band.y + k) + band.x;
      const std::uint8_t* is_fresh = im.fresh.data() + (line - im.shown.data());
      for (int x = 0; x < band.w; ++x) {
        if (line[x] == i && is_fresh[x]) bits[static_cast<std::size_t>(x)] |= 1u << k;
      }
    }
    if (!first) out += '$';  // back to the band's start
    first = false;
    out += '#';
    append_number(out, i);
    append_sixel_row(out, bits.data(), band.w);
  }
}

}  // namespace

void send_sixels(TerminalImage& im, const CellArea& cells, const CellArea& area, CellWriter& writer,
                 std::string& out) {
  const Rect r{cells.column * im.cell.width, cells.row * im.cell.height,
               cells.columns * im.cell.width, cells.rows * im.cell.height};
  writer.move_to(area.row + cells.row, area.column + cells.column, out);
  // P2 = 1: bits left 0 keep what the screen shows: only fresh pixels are set.
  out += "\x1bP0;1;0q\"1;1;";
  append_number(out, r.w);
  out += ';';
  append_number(out, r.h);
  const unsigned used = colours_in(im, {r.x, r.y, r.w, r.h});
  for (int i = 0; i < 16; ++i) {
    if (!(used & (1u << i))) continue;
    out += '#';
    append_number(out, i);
    out += ";2";  // RGB, in percent
    for (int part : {palette[i].r, palette[i].g, palette[i].b}) {
      out += ';';
      append_number(out, (part * 100 + 127) / 255);
    }
  }
  for (int band = 0; band < r.h; band += 6) {
    append_sixel_band(im, {r.x, r.y + band, r.w, std::min(6, r.h - band)}, out);
    if (band + 6 < r.h) out += '-';
  }
  out += "\x1b\\";
  for (int y = r.y; y < r.y + r.h; ++y) {
    std::fill_n(im.fresh.begin() + static_cast<std::ptrdiff_t>(y) * im.width + r.x, r.w, 0);
  }
  // Where the cursor stands after an image depends on the terminal.
  writer.forget_cursor();
}

}  // namespace flackershow
