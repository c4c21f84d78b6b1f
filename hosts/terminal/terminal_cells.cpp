/*
 * Turns cursor moves, colours and symbols into escape sequences appended to the caller's string.
 * put() goes through move_to() and set_colours(), which compare the request with the remembered
 * terminal state and append only the difference. That state is right only if the output reaches
 * the terminal in order and anything written past this class is followed by forget_cursor() or
 * forget().
 */
#include "hosts/terminal/terminal_cells.h"

#include <glib.h>

#include <charconv>

#include "services/display.h"

namespace flackershow {
namespace {

std::uint32_t packed(const Rgb& c) { return (c.r << 16) | (c.g << 8) | c.b; }

// The nearest of the 240 fixed colours of the 256-colour palette (16-255;
// 0-15 follow the user's theme).
std::uint32_t nearest_240(const Rgb& c) {
  static constexpr int levels[6] = {0, 95, 135, 175, 215, 255};
  auto distance = [&](int r, int g, int b) {
    return (r - c.r) * (r - c.r) + (g - c.g) * (g - c.g) + (b - c.b) * (b - c.b);
  };
  std::uint32_t best = 16;
  int best_distance = 1 << 30;
  for (int i = 0; i < 216; ++i) {
    // The index is 36 r + 6 g + b over the six levels: (170,85,0) is nearest to (175,95,0), so i =
    // 108 + 6 = 114 and the result is 130.
    int d = distance(levels[i / 36], levels[i / 6 % 6], levels[i % 6]);
    if (d < best_distance) best_distance = d, best = 16 + i;
  }
  for (int i = 0; i < 24; ++i) {
    int v = 8 + 10 * i;
    int d = distance(v, v, v);
    // A grey wins only when strictly nearer: for (85,85,85) the cube's 95 is 300 away and grey 88
    // only 27, which gives 240.
    if (d < best_distance) best_distance = d, best = 232 + i;
  }
  return best;
}

}  // namespace

void append_number(std::string& out, int value) {
  // The longest int, -2147483648, takes 11 characters; to_chars adds no terminator.
  char digits[12];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

std::uint32_t ansi_16(std::uint8_t ega) {
  // Bits 0 and 2 change places, bits 1 and 3 stay: 9 becomes 12.
  return ((ega & 1) << 2) | (ega & 2) | ((ega & 4) >> 2) | (ega & 8);
}

void CellWriter::append_colour(std::string& out, bool foreground, std::uint32_t value) const {
  switch (mode_) {
    case ColourMode::truecolor:
      if (black_by_index_ && value == 0) {
        out += foreground ? "38;5;16" : "48;5;16";
        break;
      }
      out += foreground ? "38;2;" : "48;2;";
      append_number(out, static_cast<int>(value >> 16));
      out += ';';
      append_number(out, static_cast<int>((value >> 8) & 0xFF));
      out += ';';
      append_number(out, static_cast<int>(value & 0xFF));
      break;
    case ColourMode::indexed_256:
      out += foreground ? "38;5;" : "48;5;";
      append_number(out, static_cast<int>(value));
      break;
    case ColourMode::indexed_16:
      // The bright half lies 60 higher: 12 gives 94 as foreground and 104 as background.
      append_number(
          out, static_cast<int>((foreground ? 30 : 40) + (value & 7) + ((value & 8) ? 60 : 0)));
      break;
    case ColourMode::none:
      break;
  }
}

std::uint32_t CellWriter::colour(std::uint8_t index) const {
  const Rgb& rgb = palette[index & 15];
  switch (mode_) {
    case ColourMode::truecolor:
      return packed(rgb);
    case ColourMode::indexed_256:
      return nearest_240(rgb);
    case ColourMode::indexed_16:
      return ansi_16(index & 15);
    case ColourMode::none:
      break;
  }
  return 0;
}

void CellWriter::move_to(int row, int column, std::string& out) {
  // With auto-wrap off the cursor stays on the last column once it is written.
  if (column_ >= columns_) row_ = column_ = -1;
  // An unknown position is -1 and equals no real one, so the move is then sent. The same happens
  // on each call while no column count is set.
  if (row == row_ && column == column_) return;
  out += "\x1b[";
  append_number(out, row + 1);
  out += ';';
  append_number(out, column + 1);
  out += 'H';
  row_ = row;
  column_ = column;
}

void CellWriter::set_colours(const std::uint32_t* fg, std::uint32_t bg, std::string& out) {
  if (mode_ == ColourMode::none) return;
  const bool set_fg = fg && (!colours_known_ || *fg != fg_);
  const bool set_bg = !colours_known_ || bg != bg_;
  if (!set_fg && !set_bg) return;
  out += "\x1b[";
  if (set_fg) append_colour(out, true, *fg);
  if (set_fg && set_bg) out += ';';
  if (set_bg) append_colour(out, false, bg);
  out += 'm';
  // Until a foreground is set after a reset, assume the one a blank ignores.
  if (set_fg) fg_ = *fg;
  // No mode yields this value, so the next real foreground counts as different and is sent.
  if (!colours_known_ && !fg) fg_ = ~0u;
  bg_ = bg;
  colours_known_ = true;
}

void CellWriter::put(int row, int column, char32_t symbol, const std::uint32_t* fg,
                     std::uint32_t bg, std::string& out) {
  move_to(row, column, out);
  set_colours(fg, bg, out);
  // GLib asks for room for six bytes; it returns the length and writes no terminator.
  gchar bytes[6];
  out.append(bytes,
             static_cast<std::size_t>(g_unichar_to_utf8(static_cast<gunichar>(symbol), bytes)));
  // Counts each symbol as one column wide; a wider one would put the remembered cursor out of
  // step.
  ++column_;
}

}  // namespace flackershow
