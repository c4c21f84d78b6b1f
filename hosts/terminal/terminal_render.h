// The text screen and the graphics pages as the bytes that bring a terminal
// from what it shows to them. Writes nothing itself; the host sends the bytes.
//
// - Text: the 80 x 25 cells in the middle of the terminal (terminal_text.h).
// - Pages: in symbol mode (terminal_symbols.h), or as sixel or kitty
//   images (terminal_image.h), only what changed since the last one.
// - A terminal below 80 x 25 gets one line saying the size needed, instead of
//   either.
// Colours are sent as the terminal takes them: 24-bit, the 240 fixed colours
// of the 256-colour palette, the 16 ANSI colours, or none (text in the
// terminal's own colours, the page as a silhouette of symbols: every colour
// but black); the screen around the pictures is black. With 16 colours each
// cell shows two of the page's colours, unaveraged; where the terminal lets
// its palette be set (TerminalCaps::palette), the first picture after a
// reset sets the 16 ANSI colours to the page's, one OSC 4 a colour, and
// goodbye() puts them back. Where clearing leaves the terminal's own
// background (TerminalCaps::paint_background), the black is painted.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hosts/terminal/terminal_cells.h"
#include "hosts/terminal/terminal_image.h"
#include "hosts/terminal/terminal_layout.h"
#include "hosts/terminal/terminal_symbols.h"
#include "picture/page_diff.h"
#include "services/display.h"

namespace flackershow {

// Each encoder writes through one cell writer (terminal_cells.h).
class TerminalRenderer {
 public:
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

  // What takes the pictures off the screen and puts the palette back before
  // the terminal is handed back.
  static std::string goodbye(const TerminalCaps& caps);

  const TerminalCaps& caps() const { return caps_; }
  const TerminalSize& size() const { return size_; }
  // The page's area and the text screen's at the current size.
  const CellArea& area() const { return area_; }
  const CellArea& text_area() const { return text_area_; }

  // The cells of the page's area as the terminal shows them, row after row
  // (symbol mode, after draw_page; empty in the image modes).
  using Cell = SymbolCell;
  const std::vector<Cell>& cells() const;

  // How many cells the last draw_page looked at again (symbols) or sent
  // again (images).
  int cells_examined() const { return examined_; }

 private:
  enum class Shown { unknown, message, text, page };

  void begin_picture(Shown what, std::string& out);
  void draw_message(std::string& out);
  void paint_background(std::string& out);
  void draw_image(const Page& page, std::string& out);

  TerminalCaps caps_;
  CellWriter writer_;
  TerminalSize size_;
  CellArea area_;
  CellArea text_area_;
  Shown shown_ = Shown::unknown;
  TextScreen text_{};
  PageMirror mirror_;  // the page as the terminal shows it
  std::unique_ptr<SymbolEncoder> symbols_;
  std::unique_ptr<TerminalImage> image_;
  int examined_ = 0;
  bool palette_set_ = false;  // since the last reset
};

}  // namespace flackershow
