// Pages in symbol mode: chafa picks a block symbol and two colours for each
// cell of the page's area (terminal_layout.h) from that cell's 8 x 8 samples
// of the page, scaled by area averaging. Only cells whose part of the page
// changed are looked at again, and only cells whose symbol or colours
// changed are written, so a flame frame sends a few dozen cells. Block
// symbols where the locale is UTF-8, else ASCII ones; half blocks only on the
// Linux console. (Letting chafa scale the whole page instead means converting
// every cell every frame: some 60% of a core instead of under 1%, and about a
// tenth more bytes.)
//
// With 16 colours each cell takes two of the page's own colours instead, from
// samples at page pixels' centres: the 16 would turn an average into a
// colour of its own. Without colours, every colour but black is drawn, as a
// silhouette in the terminal's own colours.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "hosts/terminal/terminal_cells.h"
#include "hosts/terminal/terminal_layout.h"
#include "picture/page_diff.h"
#include "picture/scale.h"
#include "services/display.h"

namespace flackershow {

// What a symbol-mode cell shows: its symbol and its two colours, as the cell
// writer's colour() gives them. A blank cell has fg equal to bg.
struct SymbolCell {
  char32_t symbol = U' ';
  std::uint32_t fg = 0;
  std::uint32_t bg = 0;
  bool operator==(const SymbolCell&) const = default;
};

class SymbolEncoder {
 public:
  SymbolEncoder(const TerminalCaps& caps, const CellArea& area);
  ~SymbolEncoder();
  SymbolEncoder(const SymbolEncoder&) = delete;
  SymbolEncoder& operator=(const SymbolEncoder&) = delete;

  // The terminal's cells were cleared to `blank` (a blank cell in black).
  void clear(const SymbolCell& blank);

  // Appends what brings the area's cells from `mirror` (the page shown; the
  // whole page when it holds nothing) to `page`, and brings `mirror` up to
  // date.
  void draw(const Page& page, PageMirror& mirror, CellWriter& writer, std::string& out);

  // The area's cells as the terminal shows them, row after row.
  const std::vector<SymbolCell>& cells() const { return cells_; }
  // How many cells the last draw looked at again.
  int examined() const { return examined_; }

 private:
  struct Scaler;
  struct Chafa;

  SymbolCell examine(const Page& page, int column, int row, const CellWriter& writer);
  SymbolCell examine_16(const Page& page, int column, int row, const CellWriter& writer);
  SymbolCell convert(const std::uint8_t* samples);

  TerminalCaps caps_;
  CellArea area_;
  std::vector<SymbolCell> cells_;
  std::unique_ptr<Scaler> scaler_;
  std::unique_ptr<PageScale> nearest_;                    // 16 colours: the samples' page pixels
  const std::array<Rgb, 16>* sample_colours_ = &palette;  // what the symbols are made from
  std::unique_ptr<Chafa> chafa_;
  std::vector<std::pair<std::uint32_t, SymbolCell>> uniform_cells_;
  int examined_ = 0;
};

}  // namespace flackershow
