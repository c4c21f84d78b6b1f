/*
 * Turns the changed cells of a page into kitty graphics commands, appended to the output string.
 * The changes are rounded out to tiles; then either one image of the whole area replaces
 * everything, or a new image for each changed tile is laid over what is there. The TerminalImage
 * remembers which images the terminal holds (picture_sent, tile_sent), so those flags must change
 * together with the bytes sent.
 */
#include <glib.h>
#include <zlib.h>

#include <algorithm>
#include <vector>

#include "hosts/terminal/terminal_image.h"

namespace flackershow {
namespace {

// Kitty's images take their data in pieces of at most 4096 bytes of base64.
constexpr std::size_t kitty_chunk = 4096;

// `cells` counts from the corner of `area`: alone it finds the pixels in the image, and added to
// `area` it gives the place on the screen.
void send_kitty_image(TerminalImage& im, int id, const CellArea& cells, const CellArea& area,
                      CellWriter& writer, std::string& out) {
  const int x0 = cells.column * im.cell.width, y0 = cells.row * im.cell.height;
  const int w = cells.columns * im.cell.width, h = cells.rows * im.cell.height;
  std::vector<std::uint8_t> rgb;
  rgb.reserve(static_cast<std::size_t>(w) * h * 3);
  for (int y = y0; y < y0 + h; ++y) {
    const std::uint8_t* line = im.row(y);
    for (int x = x0; x < x0 + w; ++x) {
      const Rgb& c = palette[line[x]];
      rgb.insert(rgb.end(), {c.r, c.g, c.b});
    }
  }
  // compressBound gives the room for the worst case; compress2 then lowers packed_size to the
  // length really used, and only that much is encoded.
  uLongf packed_size = compressBound(rgb.size());
  std::vector<Bytef> packed_bytes(packed_size);
  compress2(packed_bytes.data(), &packed_size, rgb.data(), rgb.size(), Z_BEST_COMPRESSION);
  gchar* base64 = g_base64_encode(packed_bytes.data(), packed_size);
  const std::string data(base64);
  g_free(base64);

  writer.move_to(area.row + cells.row, area.column + cells.column, out);
  // The tiles over the whole picture; the cursor stays where it is (C=1);
  // no answers (q=2), which would come in with the keys.
  out += "\x1b_Ga=T,q=2,f=24,o=z,C=1,z=";
  out += id == 1 ? '0' : '1';
  out += ",i=";
  append_number(out, id);
  out += ",s=";
  append_number(out, w);
  out += ",v=";
  append_number(out, h);
  out += ",c=";
  append_number(out, cells.columns);
  out += ",r=";
  append_number(out, cells.rows);
  // Only the first piece carries the keys above; the later ones have just m. 10000 bytes go as
  // 4096 and 4096 with m=1, then 1808 with m=0. Data of exactly 8192 bytes ends with a full second
  // piece, not an empty third.
  for (std::size_t at = 0;; at += kitty_chunk) {
    const bool more = at + kitty_chunk < data.size();
    out += at == 0 ? "," : "\x1b_G";
    out += more ? "m=1;" : "m=0;";
    out.append(data, at, kitty_chunk);
    out += "\x1b\\";
    if (!more) break;
  }
}

}  // namespace

void send_kitty(TerminalImage& im, const std::vector<bool>& dirty, const CellArea& area,
                CellWriter& writer, std::string& out) {
  std::vector<int> tiles;
  for (int ty = 0; ty < im.tiles_y; ++ty) {
    for (int tx = 0; tx < im.tiles_x; ++tx) {
      bool changed = false;
      // Tiles at the right and bottom edges may be cut short by the area, hence the std::min here
      // and in the sizes below.
      for (int row = ty * kitty_tile_rows; row < std::min(area.rows, (ty + 1) * kitty_tile_rows);
           ++row) {
        for (int column = tx * kitty_tile_columns;
             column < std::min(area.columns, (tx + 1) * kitty_tile_columns); ++column) {
          changed = changed || dirty[static_cast<std::size_t>(row * area.columns + column)];
        }
      }
      if (changed) tiles.push_back(ty * im.tiles_x + tx);
    }
  }
  // One whole image once more than half of the tiles changed: of 12 tiles, 7 send the whole and 6
  // go singly.
  if (!im.picture_sent || tiles.size() * 2 > im.tile_sent.size()) {
    im.picture_sent = true;
    out += kitty_delete_all;
    // The deletion took the tiles' images too, so none may be counted as present.
    std::fill(im.tile_sent.begin(), im.tile_sent.end(), false);
    send_kitty_image(im, 1, {0, 0, area.columns, area.rows}, area, writer, out);
    return;
  }
  for (int tile : tiles) {
    const int tx = tile % im.tiles_x, ty = tile / im.tiles_x;
    const CellArea cells{tx * kitty_tile_columns, ty * kitty_tile_rows,
                         std::min(kitty_tile_columns, area.columns - tx * kitty_tile_columns),
                         std::min(kitty_tile_rows, area.rows - ty * kitty_tile_rows)};
    // An older image of this tile goes first, its data with it (d=I), as the new one takes the
    // same id. Ids start at 2 because 1 is the whole picture.
    if (im.tile_sent[static_cast<std::size_t>(tile)]) {
      out += "\x1b_Ga=d,d=I,q=2,i=";
      append_number(out, 2 + tile);
      out += "\x1b\\";
    }
    send_kitty_image(im, 2 + tile, cells, area, writer, out);
    im.tile_sent[static_cast<std::size_t>(tile)] = true;
  }
}

}  // namespace flackershow
