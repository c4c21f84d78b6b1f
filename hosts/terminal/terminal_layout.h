// Where the pictures stand in a terminal of a given size, and what the
// terminal can show.
//
// The text screen takes 80 x 25 cells in the middle. A graphics page takes
// the largest area of 4:3 shape that fits, centred: its shape in cells allows
// for the cell's own aspect, from the terminal's pixel size where it reports
// one, else for cells twice as tall as wide. A sixel picture, drawn at the
// terminal's own pixels, is never larger than max_image_width x
// max_image_height (a terminal reporting a huge pixel size gets a picture that
// size, centred); in the other modes the area has no more cells than the page
// has pixels. Below 80 x 25 cells neither fits, and the terminal shows
// one line saying the size it needs.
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
// From the most colours to none (the terminal's own two).
enum class ColourMode { truecolor, indexed_256, indexed_16, none };

struct TerminalCaps {
  PixelMode pixels = PixelMode::symbols;
  ColourMode colours = ColourMode::truecolor;
  // The Linux console's fonts have the half blocks, not the finer ones.
  bool half_blocks_only = false;
  // The locale's character set is not UTF-8: ASCII symbols only.
  bool ascii_only = false;
  // NO_COLOR is set (and not empty): no colours, whatever the terminal has.
  bool no_colour = false;
  // The terminal lets its 16 colours be set (OSC 4): in 16-colour mode they
  // become the page's own, and are put back (OSC 104) when it is handed back.
  bool palette = false;
  // Inside tmux or GNU screen ($TMUX, $STY, TERM=screen* or tmux*).
  bool multiplexer = false;
  // Clearing leaves the terminal's own background, not the current colour
  // (terminfo has no bce: GNU screen, tmux): the background is painted.
  bool paint_background = false;
  // 24-bit black shows as the theme's background (terminology): black is
  // sent as the 256-colour palette's 16, which is black.
  bool black_by_index = false;
  bool operator==(const TerminalCaps&) const = default;
};

inline constexpr int min_columns = 80;
inline constexpr int min_rows = 25;
inline constexpr int max_image_width = 3 * 640;
inline constexpr int max_image_height = 3 * 350;
// The most cells a page's area takes in symbols or kitty mode: one for each
// of the page's pixels, however large the terminal (a cost bounded too).
inline constexpr int page_columns_limit = 640;
inline constexpr int page_rows_limit = 350;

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

// The area of the text screen: 80 x 25 cells in the middle.
CellArea text_area(const TerminalSize& size);

// The line shown while the terminal is too small, cut to its width.
std::string too_small_line(const TerminalSize& size);

// What the terminal shows best, read from `envp` as chafa's own tool reads
// it: chafa's terminal database (TERM, COLORTERM, the variables of known
// terminals), no more colours than terminfo gives TERM (8 or 16: the 16 ANSI
// colours; fewer: none) unless COLORTERM says 24-bit, and ASCII symbols where
// the locale (LC_ALL, LC_CTYPE, LANG) is not UTF-8. TERM=linux* is the Linux
// console. A non-empty NO_COLOR means no colours: symbols as a silhouette,
// no images. $TMUX, $STY and TERM=screen* or tmux* say a multiplexer is in
// between; TERM=rxvt-unicode* draws 24-bit colours; $TERMINOLOGY is
// terminology.
TerminalCaps detect_caps(char** envp);

}  // namespace flackershow
