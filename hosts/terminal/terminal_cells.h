// The cell writer every encoder of the terminal writes through: the bytes
// that move the cursor, set the colours and write a symbol, sending only what
// differs from where the cursor stands and which colours are set now. Colours
// are the page's palette indices as the colour mode sends them (colour()).
#pragma once

#include <cstdint>
#include <string>

#include "hosts/terminal/terminal_layout.h"

namespace flackershow {

class CellWriter {
 public:
  // `black_by_index`: a 24-bit black is sent as the 256-colour palette's 16
  // (TerminalCaps::black_by_index).
  explicit CellWriter(ColourMode mode, bool black_by_index = false)
      : mode_(mode), black_by_index_(black_by_index) {}

  ColourMode mode() const { return mode_; }

  // Page colour `index` as the mode sends it: 24-bit RGB, the nearest of the
  // 240 fixed colours of the 256-colour palette (0-15 follow the user's
  // theme), the ANSI index, or 0 without colours.
  std::uint32_t colour(std::uint8_t index) const;

  // The terminal has `columns`: with auto-wrap off, a symbol written on the
  // last column leaves the cursor there.
  void set_columns(int columns) { columns_ = columns; }

  // Where the cursor stands is unknown (after an image, a clear); so are the
  // colours, after forget().
  void forget_cursor() { row_ = column_ = -1; }
  void forget() {
    forget_cursor();
    colours_known_ = false;
  }

  // Appends what moves the cursor to `row`, `column` (0-based), if needed.
  void move_to(int row, int column, std::string& out);

  // Appends what sets the colours, if needed; no `fg` leaves the foreground
  // as it is (a blank ignores it). Nothing without colours.
  void set_colours(const std::uint32_t* fg, std::uint32_t bg, std::string& out);

  // `symbol` at `row`, `column` in `fg` (none for a blank) on `bg`.
  void put(int row, int column, char32_t symbol, const std::uint32_t* fg, std::uint32_t bg,
           std::string& out);

 private:
  void append_colour(std::string& out, bool foreground, std::uint32_t value) const;

  ColourMode mode_;
  bool black_by_index_;
  int columns_ = 0;
  int row_ = -1;
  int column_ = -1;
  bool colours_known_ = false;
  std::uint32_t fg_ = 0;
  std::uint32_t bg_ = 0;
};

// Decimal digits of `value`.
void append_number(std::string& out, int value);

// EGA colour order (blue, green, red bits) to ANSI order (red, green, blue),
// and back: the swap is its own inverse.
std::uint32_t ansi_16(std::uint8_t ega);

}  // namespace flackershow
