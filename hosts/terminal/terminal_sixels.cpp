#include <algorithm>
#include <vector>

#include "hosts/terminal/terminal_image.h"

namespace flackershow {
namespace {

// A rectangle of cells, its first and last column and row.
struct CellBox {
  int c0, r0, c1, r1;
  bool touches(const CellBox& o) const {
    return c0 <= o.c1 + 1 && o.c0 <= c1 + 1 && r0 <= o.r1 + 1 && o.r0 <= r1 + 1;
  }
  void take(const CellBox& o) {
    c0 = std::min(c0, o.c0), r0 = std::min(r0, o.r0);
    c1 = std::max(c1, o.c1), r1 = std::max(r1, o.r1);
  }
};

// The changed cells as a few rectangles apart from each other: each group of
// neighbouring changed cells (a gap of one clean cell joins them) in the
// rectangle around it.
std::vector<CellBox> changed_boxes(const std::vector<bool>& dirty, const CellArea& area) {
  std::vector<CellBox> boxes;
  for (int row = 0; row < area.rows; ++row) {
    const std::size_t line = static_cast<std::size_t>(row) * area.columns;
    for (int column = 0; column < area.columns; ++column) {
      if (!dirty[line + column]) continue;
      CellBox run{column, row, column, row};
      while (
          run.c1 + 1 < area.columns &&
          (dirty[line + run.c1 + 1] || (run.c1 + 2 < area.columns && dirty[line + run.c1 + 2]))) {
        ++run.c1;
      }
      column = run.c1;
      boxes.push_back(run);
    }
  }
  // Joined until no two touch.
  for (bool joined = true; joined;) {
    joined = false;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      for (std::size_t j = i + 1; j < boxes.size(); ++j) {
        if (!boxes[i].touches(boxes[j])) continue;
        boxes[i].take(boxes[j]);
        boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(j));
        joined = true;
        j = i;
      }
    }
  }
  return boxes;
}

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

// Which pixels of the picture an image sets: those of the changed cells, all
// but black that stays black. A cell left out is not touched at all.
struct SentPixels {
  const TerminalImage& im;
  const std::vector<bool>& dirty;
  int columns;
  bool operator()(int x, int y) const {
    const std::size_t at = static_cast<std::size_t>(y) * im.width + x;
    return dirty[static_cast<std::size_t>(y / im.cell.height * columns + x / im.cell.width)] &&
           (im.shown[at] != 0 || im.blackened[at]);
  }
};

// The colours of the pixels set in a rectangle of the picture, one bit each.
unsigned colours_in(TerminalImage& im, const Rect& r, const SentPixels& sent) {
  unsigned used = 0;
  for (int y = r.y; y < r.y + r.h; ++y) {
    const std::uint8_t* line = im.row(y);
    for (int x = r.x; x < r.x + r.w; ++x) {
      if (sent(x, y)) used |= 1u << line[x];
    }
  }
  return used;
}

// The sixels of one band (up to 6 rows), a pass per colour.
void append_sixel_band(TerminalImage& im, const Rect& band, const SentPixels& sent,
                       std::vector<std::uint8_t>& bits, std::string& out) {
  const unsigned used = colours_in(im, band, sent);
  bool first = true;
  for (int i = 0; i < 16; ++i) {
    if (!(used & (1u << i))) continue;
    std::fill(bits.begin(), bits.end(), 0);
    for (int k = 0; k < band.h; ++k) {
      const std::uint8_t* line = im.row(band.y + k);
      for (int x = 0; x < band.w; ++x) {
        if (line[band.x + x] == i && sent(band.x + x, band.y + k)) {
          bits[static_cast<std::size_t>(x)] |= 1u << k;
        }
      }
    }
    if (!first) out += '$';  // back to the band's start
    first = false;
    out += '#';
    append_number(out, i);
    append_sixel_row(out, bits.data(), band.w);
  }
}

// The image of the changed cells in `box`, each whole: every pixel set but
// black that stays black, which no terminal's way of placing a sixel image
// over older ones can get wrong; the cells that did not change untouched.
void send_box(TerminalImage& im, const CellBox& box, const SentPixels& sent, const CellArea& area,
              CellWriter& writer, std::string& out) {
  const Rect r{box.c0 * im.cell.width, box.r0 * im.cell.height,
               (box.c1 - box.c0 + 1) * im.cell.width, (box.r1 - box.r0 + 1) * im.cell.height};
  writer.move_to(area.row + box.r0, area.column + box.c0, out);
  out += "\x1bP0;1;0q\"1;1;";
  append_number(out, r.w);
  out += ';';
  append_number(out, r.h);
  const unsigned used = colours_in(im, r, sent);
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
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(r.w));
  for (int band = 0; band < r.h; band += 6) {
    append_sixel_band(im, {r.x, r.y + band, r.w, std::min(6, r.h - band)}, sent, bits, out);
    if (band + 6 < r.h) out += '-';
  }
  out += "\x1b\\";
  for (int y = r.y; y < r.y + r.h; ++y) {
    std::fill_n(im.blackened.begin() + static_cast<std::ptrdiff_t>(y) * im.width + r.x, r.w, 0);
  }
  // Where the cursor stands after an image depends on the terminal.
  writer.forget_cursor();
}

}  // namespace

void send_sixels(TerminalImage& im, const std::vector<bool>& dirty, const CellArea& area,
                 CellWriter& writer, std::string& out) {
  const SentPixels sent{im, dirty, area.columns};
  for (const CellBox& box : changed_boxes(dirty, area)) send_box(im, box, sent, area, writer, out);
}

}  // namespace flackershow
