#include "hosts/terminal/terminal_layout.h"

#include <chafa.h>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace flackershow {

bool large_enough(const TerminalSize& size) {
  return size.columns >= min_columns && size.rows >= min_rows;
}

CellPixels cell_pixels(const TerminalSize& size) {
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
  const double width = static_cast<double>(size.columns) * cell.width;
  const double height = static_cast<double>(rows) * cell.height;
  CellArea area;
  if (width * 3 > height * 4) {  // the height decides
    area.rows = rows;
    area.columns = static_cast<int>(std::lround(height * 4 / 3 / cell.width));
  } else {
    area.columns = size.columns;
    area.rows = static_cast<int>(std::lround(width * 3 / 4 / cell.height));
  }
  area.columns = std::clamp(area.columns, 1, size.columns);
  area.rows = std::clamp(area.rows, 1, rows);
  area.column = (size.columns - area.columns) / 2;
  area.row = (rows - area.rows) / 2;
  return area;
}

std::string too_small_line(const TerminalSize& size) {
  std::string line = "flackershow needs " + std::to_string(min_columns) + " x " +
                     std::to_string(min_rows) + "; this terminal is " +
                     std::to_string(size.columns) + " x " + std::to_string(size.rows);
  if (size.columns >= 0 && line.size() > static_cast<std::size_t>(size.columns)) {
    line.resize(static_cast<std::size_t>(size.columns));
  }
  return line;
}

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
  for (char** variable = envp; variable && *variable; ++variable) {
    if (std::string_view(*variable).starts_with("TERM=linux")) caps.half_blocks_only = true;
  }
  return caps;
}

}  // namespace flackershow
