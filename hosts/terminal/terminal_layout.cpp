/*
 * Works out where pictures and text stand in a terminal of a given size, and which pixel and
 * colour modes the environment promises. The layout half is plain arithmetic on TerminalSize:
 * page_area takes the cell size from cell_pixels and fits a 4:3 area to it. The detection half
 * starts from chafa's terminal database, then adjusts that answer from terminfo and environment
 * variables, so the order of its steps decides which source wins.
 */
#include "hosts/terminal/terminal_layout.h"

#include <chafa.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "hosts/terminal/terminfo.h"

namespace flackershow {

bool large_enough(const TerminalSize& size) {
  return size.columns >= min_columns && size.rows >= min_rows;
}

CellPixels cell_pixels(const TerminalSize& size) {
  // Requiring at least one pixel per cell keeps both quotients at 1 or more, which page_area
  // relies on when it divides by them; 1000 pixels over 80 columns give 12, the remainder dropped.
  if (size.columns > 0 && size.rows > 0 && size.pixel_width >= size.columns &&
      size.pixel_height >= size.rows) {
    return {size.pixel_width / size.columns, size.pixel_height / size.rows};
  }
  return {8, 16};
}

CellArea page_area(const TerminalSize& size, PixelMode mode) {
  const int rows = mode == PixelMode::sixels ? size.rows - 1 : size.rows;
  if (size.columns <= 0 || rows <= 0) return {};
  const CellPixels cell = cell_pixels(size);
  // The cells the picture may take.
  int columns = size.columns;
  int fit_rows = rows;
  if (mode == PixelMode::sixels) {
    // The early return guarantees upper bounds of at least 1, as std::clamp needs. With 8 x 16
    // cells the limits are 1920 / 8 = 240 columns and 1050 / 16 = 65 rows; a cell larger than the
    // limit still gets one.
    columns = std::clamp(max_image_width / cell.width, 1, columns);
    fit_rows = std::clamp(max_image_height / cell.height, 1, rows);
  } else {
    // No more cells than the page has pixels: more could show nothing more.
    columns = std::min(columns, page_columns_limit);
    fit_rows = std::min(fit_rows, page_rows_limit);
  }
  const double width = static_cast<double>(columns) * cell.width;
  const double height = static_cast<double>(fit_rows) * cell.height;
  CellArea area;
  // Compares width / height with 4 / 3 without dividing. For 80 x 25 cells of 8 x 16 in kitty
  // mode, 640 * 3 > 400 * 4, so all 25 rows are used and 400 * 4 / 3 / 8 rounds to 67 columns,
  // starting at column 6.
  if (width * 3 > height * 4) {  // the height decides
    area.rows = fit_rows;
    area.columns = static_cast<int>(std::lround(height * 4 / 3 / cell.width));
  } else {
    area.columns = columns;
    area.rows = static_cast<int>(std::lround(width * 3 / 4 / cell.height));
  }
  // Rounding can reach 0 when cells are very oblong, hence the lower bound.
  area.columns = std::clamp(area.columns, 1, columns);
  area.rows = std::clamp(area.rows, 1, fit_rows);
  area.column = (size.columns - area.columns) / 2;
  area.row = (rows - area.rows) / 2;
  return area;
}

CellArea text_area(const TerminalSize& size) {
  return {std::max(0, (size.columns - min_columns) / 2), std::max(0, (size.rows - min_rows) / 2),
          min_columns, min_rows};
}

std::string too_small_line(const TerminalSize& size) {
  std::string line = "flackershow needs " + std::to_string(min_columns) + " x " +
                     std::to_string(min_rows) + "; this terminal is " +
                     std::to_string(size.columns) + " x " + std::to_string(size.rows);
  // A negative width must not reach the cast, where it would become a huge size.
  if (size.columns >= 0 && line.size() > static_cast<std::size_t>(size.columns)) {
    line.resize(static_cast<std::size_t>(size.columns));
  }
  return line;
}

namespace {

// The value of `name` in `envp`; empty where it is unset.
std::string_view variable(char** envp, std::string_view name) {
  for (char** v = envp; v && *v; ++v) {
    std::string_view entry(*v);
    // The '=' check keeps TERM from matching TERMINOLOGY, and the size test keeps that index
    // inside the entry.
    if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=') {
      return entry.substr(name.size() + 1);
    }
  }
  return {};
}

bool names_utf8(std::string_view text) {
  std::string lower;
  for (char c : text) {
    if (c != '-' && c != '_')
      lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return lower.find("utf8") != std::string::npos;
}

// The character set of the locale the environment chooses, as setlocale
// would pick it; a locale that is not installed goes by its name.
bool utf8_locale(char** envp) {
  std::string_view name;
  for (std::string_view v : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    name = variable(envp, v);
    if (!name.empty()) break;
  }
  if (name.empty()) return false;  // the C locale
  const std::string chosen(name);
  locale_t locale = newlocale(LC_CTYPE_MASK, chosen.c_str(), static_cast<locale_t>(nullptr));
  if (!locale) return names_utf8(chosen);
  // The codeset name belongs to the locale, so it is examined before freelocale.
  const bool utf8 = names_utf8(nl_langinfo_l(CODESET, locale));
  freelocale(locale);
  return utf8;
}

ColourMode colours_of_terminfo(int colours) {
  if (colours >= 256) return ColourMode::truecolor;  // as many as the database says
  if (colours >= 8) return ColourMode::indexed_16;
  return ColourMode::none;
}

}  // namespace

TerminalCaps detect_caps(char** envp) {
  ChafaTermInfo* info = chafa_term_db_detect(chafa_term_db_get_default(), envp);
  TerminalCaps caps;
  if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1)) {
    caps.pixels = PixelMode::kitty;
  } else if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS)) {
    caps.pixels = PixelMode::sixels;
  }
  if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_DIRECT)) {
    caps.colours = ColourMode::truecolor;
  } else if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_256)) {
    caps.colours = ColourMode::indexed_256;
  } else {
    caps.colours = ColourMode::indexed_16;
  }
  chafa_term_info_unref(info);
  const std::string_view term = variable(envp, "TERM");
  const std::string_view colorterm = variable(envp, "COLORTERM");
  const std::optional<TerminfoEntry> entry = terminfo_entry(std::string(term).c_str());
  if (colorterm != "truecolor" && colorterm != "24bit" && entry) {
    // ColourMode runs from most colours to fewest, so std::max keeps the poorer of the two:
    // truecolor from chafa and 8 colours from terminfo give indexed_16.
    caps.colours = std::max(caps.colours, colours_of_terminfo(entry->colours));
  }
  // rxvt-unicode (9.22 and later) draws 24-bit colours exactly, yet neither
  // its entry nor an answer says so.
  if (term.starts_with("rxvt-unicode")) caps.colours = ColourMode::truecolor;
  caps.paint_background = entry && !entry->back_colour_erase;
  // Terminology draws a 24-bit black as its theme's background.
  caps.black_by_index = !variable(envp, "TERMINOLOGY").empty();
  // Comes after the other colour and pixel choices so that none of them can undo it.
  if (!variable(envp, "NO_COLOR").empty()) {  // images would be in colour
    caps.no_colour = true;
    caps.colours = ColourMode::none;
    caps.pixels = PixelMode::symbols;
  }
  caps.multiplexer = !variable(envp, "TMUX").empty() || !variable(envp, "STY").empty() ||
                     term.starts_with("screen") || term.starts_with("tmux");
  caps.half_blocks_only = term.starts_with("linux");
  caps.ascii_only = !utf8_locale(envp);
  return caps;
}

}  // namespace flackershow
