// The text screen and the graphics pages as the bytes that bring a terminal
// from what it shows to them. Writes nothing itself; the host sends the bytes.
//
// - Text: the 80 x 25 cells in the middle of the terminal, each in its
//   attribute's colours (ASCII as itself; other bytes, which the program never
//   writes, as '?'), only the cells that changed.
// - Pages in symbol mode: chafa picks a block symbol and two colours for each
//   cell of the page's area (terminal_layout.h) from that cell's 8 x 8 samples
//   of the page, scaled by area averaging. Only cells whose part of the page
//   changed are looked at again, and only cells whose symbol or colours
//   changed are written, so a flame frame sends a few dozen cells. Block
//   symbols where the locale is UTF-8, else ASCII ones. (Letting chafa scale
//   the whole page instead means converting every cell every frame: some 60%
//   of a core instead of under 1%, and about a tenth more bytes.)
// - Pages in kitty or sixel mode: a picture of a whole number of image pixels
//   per cell (sixels: the terminal's own cell size; kitty: about the page's
//   pixels, which the terminal scales to the cells), each pixel the page's
//   pixel nearest its centre. The first is sent whole; after that, only the
//   cells whose pixels changed. Sixels: one image of the changed cells'
//   bounding box, at its cell. Kitty: the area is cut into tiles of
//   kitty_tile_columns x kitty_tile_rows cells; a changed tile is sent as an
//   image of its own (zlib-compressed, id 2 + the tile's number, replacing
//   the tile's last image) over the whole picture (id 1). When most tiles
//   change, the whole picture is sent again instead. (chafa's own images are
//   whole pictures, kitty's uncompressed, so the host encodes them itself.)
// - A terminal below 80 x 25 gets one line saying the size needed, instead of
//   either.
// Colours are sent as the terminal takes them: 24-bit, the 240 fixed colours
// of the 256-colour palette, the 16 ANSI colours, or none (text in the
// terminal's own colours, the page as a silhouette of symbols: every colour
// but black); the screen around the pictures is black. With 16 colours each
// cell shows two of the page's colours, unaveraged; where the terminal lets
// its palette be set (TerminalCaps::palette), the first picture after a
// reset sets the 16 ANSI colours to the page's, and goodbye() puts them back.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hosts/terminal/terminal_layout.h"
#include "picture/page_diff.h"
#include "picture/scale.h"
#include "services/display.h"

namespace flackershow {

class TerminalRenderer {
 public:
  static constexpr int kitty_tile_columns = 8;
  static constexpr int kitty_tile_rows = 4;

  explicit TerminalRenderer(TerminalCaps caps);
  ~TerminalRenderer();
  TerminalRenderer(const TerminalRenderer&) = delete;
  TerminalRenderer& operator=(const TerminalRenderer&) = delete;

  // The terminal has this size and unknown contents (start, resize, back
  // from a stop): the next picture clears the screen and is drawn whole.
  void reset(const TerminalSize& size);

  // Appends what makes the terminal show the text screen or the page; nothing
  // when it shows that already.
  void draw_text(const TextScreen& text, std::string& out);
  void draw_page(const Page& page, std::string& out);

  // What takes the pictures off the screen before the terminal is handed
  // back (kitty keeps images apart from the text).
  static std::string goodbye(const TerminalCaps& caps);

  const TerminalCaps& caps() const { return caps_; }
  const TerminalSize& size() const { return size_; }
  // The page's area and the text screen's at the current size.
  const CellArea& area() const { return area_; }
  const CellArea& text_area() const { return text_area_; }

  // What a symbol-mode cell shows: its symbol and its two colours, each a
  // 24-bit RGB value or a palette index, as the colour mode sends them. A
  // blank cell has fg equal to bg.
  struct Cell {
    char32_t symbol = U' ';
    std::uint32_t fg = 0;
    std::uint32_t bg = 0;
    bool operator==(const Cell&) const = default;
  };
  // The cells of the page's area as the terminal shows them, row after row
  // (symbol mode, after draw_page).
  const std::vector<Cell>& cells() const { return cells_; }

  // How many cells the last draw_page looked at again (symbols) or sent
  // again (images).
  int cells_examined() const { return examined_; }

 private:
  enum class Shown { unknown, message, text, page };
  struct Scaler;
  struct Chafa;
  struct Image;

  void set_up_symbols();
  void begin_picture(Shown what, std::string& out);
  void draw_message(std::string& out);
  void draw_symbols(const Page& page, bool whole, std::string& out);
  void draw_image(const Page& page, std::string& out);
  void send_sixels(const CellArea& cells, std::string& out);
  void send_kitty(const std::vector<bool>& dirty, std::string& out);
  void send_kitty_image(int id, const CellArea& cells, std::string& out);
  Cell examine(const Page& page, int column, int row);
  Cell examine_16(const Page& page, int column, int row);
  Cell convert(const std::uint8_t* samples);
  void put_cell(int row, int column, const Cell& cell, std::string& out);
  void move_to(int row, int column, std::string& out);
  void set_colours(const std::uint32_t* fg, std::uint32_t bg, std::string& out);
  std::uint32_t colour(std::uint8_t index) const;

  TerminalCaps caps_;
  TerminalSize size_;
  CellArea area_;
  CellArea text_area_;
  Shown shown_ = Shown::unknown;
  TextScreen text_{};
  PageMirror mirror_;  // the page as the terminal shows it
  std::vector<Cell> cells_;
  std::unique_ptr<Scaler> scaler_;
  std::unique_ptr<PageScale> nearest_;                    // 16 colours: the samples' page pixels
  const std::array<Rgb, 16>* sample_colours_ = &palette;  // what the symbols are made from
  std::unique_ptr<Chafa> chafa_;
  std::unique_ptr<Image> image_;
  std::vector<std::pair<std::uint32_t, Cell>> uniform_cells_;
  int examined_ = 0;
  bool palette_set_ = false;  // since the last reset

  // What the terminal's cursor and colours are now, as far as known.
  int cursor_row_ = -1;
  int cursor_column_ = -1;
  bool colours_known_ = false;
  std::uint32_t fg_ = 0;
  std::uint32_t bg_ = 0;
};

}  // namespace flackershow
