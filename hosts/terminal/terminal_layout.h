// Where the pictures stand in a terminal of a given size, and what the
// terminal can show.
//
// The text screen takes the top left 80 x 25 cells. A graphics page takes the
// largest area of 4:3 shape that fits, centred: its shape in cells allows for
// the cell's own aspect, from the terminal's pixel size where it reports one,
// else for cells twice as tall as wide. Below 80 x 25 cells neither fits, and
// the terminal shows one line saying the size it needs.
#pragma once

#include <string>

namespace flackershow {

struct TerminalSize {
  int columns = 0;
  int rows = 0;
  int pixel_width = 0;  // of the whole text area; 0 where the terminal does not say
  int pixel_height = 0;
  bool operator==(const TerminalSize&) const = default;
};

// A rectangle of cells, 0-based.
struct CellArea {
  int column = 0;
  int row = 0;
  int columns = 0;
  int rows = 0;
  bool operator==(const CellArea&) const = default;
};

enum class PixelMode { symbols, sixels, kitty };
enum class ColourMode { truecolor, indexed_256, indexed_16 };

struct TerminalCaps {
  PixelMode pixels = PixelMode::symbols;
  ColourMode colours = ColourMode::truecolor;
  // The Linux console's fonts have the half blocks, not the finer ones.
  bool half_blocks_only = false;
  bool operator==(const TerminalCaps&) const = default;
};

inline constexpr int min_columns = 80;
inline constexpr int min_rows = 25;

bool large_enough(const TerminalSize& size);

// The cell's size in pixels: measured where the terminal reports its pixel
// size, else 8 x 16.
struct CellPixels {
  int width;
  int height;
};
CellPixels cell_pixels(const TerminalSize& size);

// The area of a graphics page. Sixel images keep off the last row, so that
// one reaching it cannot scroll the screen.
CellArea page_area(const TerminalSize& size, PixelMode mode);

// The line shown while the terminal is too small, cut to its width.
std::string too_small_line(const TerminalSize& size);

// What the terminal shows best, as chafa's terminal database reads it from
// `envp` (TERM, COLORTERM, the variables of known terminals); TERM=linux*
// is the Linux console.
TerminalCaps detect_caps(char** envp);

}  // namespace flackershow
