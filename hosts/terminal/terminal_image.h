// Pages in kitty or sixel mode: a picture of a whole number of image pixels
// per cell (sixels: the terminal's own cell size; kitty: about the page's
// pixels, which the terminal scales to the cells), each pixel the page's
// pixel nearest its centre (picture/scale.h). The first is sent whole; after
// that, only the cells whose pixels changed, always as whole cells: a
// terminal may keep an image cell by cell and replace a cell's picture
// whenever a new image touches it.
// - Sixels: the changed cells in a few rectangles (each group of neighbouring
//   changed cells), each one image at its cell, every pixel set but those
//   that were black and stay black (which every terminal shows black).
// - Kitty: the area is cut into tiles of kitty_tile_columns x kitty_tile_rows
//   cells; a changed tile is sent as an image of its own (zlib-compressed, id
//   2 + the tile's number, replacing the tile's last image) over the whole
//   picture (id 1). When most tiles change, the whole picture is sent again
//   instead.
// (chafa's own images are whole pictures, kitty's uncompressed, so the host
// encodes them itself.)
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/terminal/terminal_cells.h"
#include "hosts/terminal/terminal_layout.h"
#include "picture/page_diff.h"
#include "picture/scale.h"
#include "services/display.h"

namespace flackershow {

// Kitty's tiles, in cells.
inline constexpr int kitty_tile_columns = 8;
inline constexpr int kitty_tile_rows = 4;

// Takes every image off the screen (kitty keeps them apart from the text).
inline constexpr std::string_view kitty_delete_all = "\x1b_Ga=d,d=A,q=2\x1b\\";

// The picture as the terminal shows it: colour indices at image pixels.
struct TerminalImage {
  CellPixels cell;
  int width, height;
  PageScale scale;
  std::vector<std::uint8_t> shown;  // starts black, as the screen is cleared
  // 1 where a pixel turned black and the terminal has not been told: a
  // sixel image may leave a pixel that is black and stays black unset, as
  // every terminal shows black there (the pixel it lays the image over, or
  // the black background of the cell it replaces), but not this one.
  std::vector<std::uint8_t> blackened;
  int tiles_x, tiles_y;         // kitty's tiles
  std::vector<bool> tile_sent;  // the tile has an image of its own
  bool picture_sent = false;    // the whole picture (kitty) is on the screen

  TerminalImage(const CellArea& area, CellPixels pixels)
      : cell(pixels),
        width(area.columns * pixels.width),
        height(area.rows * pixels.height),
        scale(width, height),
        shown(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)),
        blackened(shown.size(), 0),
        tiles_x((area.columns + kitty_tile_columns - 1) / kitty_tile_columns),
        tiles_y((area.rows + kitty_tile_rows - 1) / kitty_tile_rows),
        tile_sent(static_cast<std::size_t>(tiles_x * tiles_y)) {}

  std::uint8_t* row(int y) { return shown.data() + static_cast<std::size_t>(y) * width; }

  // Takes the cell's pixels from the page; whether any changed.
  bool take_cell(const Page& page, int column, int row_of_cell) {
    bool changed = false;
    for (int y = row_of_cell * cell.height; y < (row_of_cell + 1) * cell.height; ++y) {
      const std::uint8_t* line = page.data() + scale.source_row(y) * page_width;
      std::uint8_t* to = row(y);
      std::uint8_t* turned = blackened.data() + (to - shown.data());
      for (int x = column * cell.width; x < (column + 1) * cell.width; ++x) {
        const std::uint8_t v = line[scale.source_column(x)] & 15;
        if (to[x] != v) {
          changed = true;
          if (v == 0) turned[x] = 1;
        }
        to[x] = v;
      }
    }
    return changed;
  }

  // The cells whose pixels show pixels of `page_rect`, as a rectangle of
  // cells (empty when none does).
  CellArea cells_showing(const Rect& page_rect) const {
    const Rect r = scale.covering(page_rect);
    if (r.empty()) return {};
    const int c0 = r.x / cell.width, r0 = r.y / cell.height;
    return {c0, r0, (r.x + r.w - 1) / cell.width - c0 + 1, (r.y + r.h - 1) / cell.height - r0 + 1};
  }
};

// Appends the sixel images of the changed cells (`dirty`, one flag per cell
// of `area`, row after row).
void send_sixels(TerminalImage& image, const std::vector<bool>& dirty, const CellArea& area,
                 CellWriter& writer, std::string& out);

// Appends the kitty images of the changed cells (`dirty`, one flag per cell
// of `area`, row after row): the changed tiles, or the whole picture.
void send_kitty(TerminalImage& image, const std::vector<bool>& dirty, const CellArea& area,
                CellWriter& writer, std::string& out);

}  // namespace flackershow
