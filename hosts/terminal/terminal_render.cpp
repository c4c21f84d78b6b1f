#include "hosts/terminal/terminal_render.h"

#include <chafa.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "hosts/common/page_diff.h"

namespace flackershow {
namespace {

constexpr int samples_per_cell = 8;  // chafa's symbols are drawn on 8 x 8
constexpr std::size_t uniform_cache_size = 256;
constexpr char32_t full_block = U'\u2588';

void append_number(std::string& out, int value) {
  char digits[12];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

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
    int d = distance(levels[i / 36], levels[i / 6 % 6], levels[i % 6]);
    if (d < best_distance) best_distance = d, best = 16 + i;
  }
  for (int i = 0; i < 24; ++i) {
    int v = 8 + 10 * i;
    int d = distance(v, v, v);
    if (d < best_distance) best_distance = d, best = 232 + i;
  }
  return best;
}

// EGA colour order (blue, green, red bits) to ANSI order (red, green, blue).
std::uint32_t ansi_16(std::uint8_t ega) {
  return ((ega & 1) << 2) | (ega & 2) | ((ega & 4) >> 2) | (ega & 8);
}

void append_colour(std::string& out, ColourMode mode, bool foreground, std::uint32_t value) {
  switch (mode) {
    case ColourMode::truecolor:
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
      append_number(
          out, static_cast<int>((foreground ? 30 : 40) + (value & 7) + ((value & 8) ? 60 : 0)));
      break;
  }
}

char32_t text_glyph(std::uint8_t character) {
  if (character == 0) return U' ';
  if (character < 32 || character > 126) return U'?';
  return character;
}

}  // namespace

// Area-averaging from the page to the samples of the area's cells, one axis
// at a time: each sample is the mean of the page pixels it covers, weighted by
// how much of each it covers.
struct TerminalRenderer::Scaler {
  struct Tap {
    int source;
    float weight;
  };
  struct Axis {
    std::vector<std::size_t> first_tap;  // per sample, and one past the last
    std::vector<Tap> taps;
    std::vector<int> cell_first, cell_last;  // the page pixels a cell looks at

    Axis(int source, int cells) {
      const int samples = cells * samples_per_cell;
      const double scale = static_cast<double>(source) / samples;
      for (int i = 0; i < samples; ++i) {
        first_tap.push_back(taps.size());
        const double lo = i * scale, hi = (i + 1) * scale;
        const int last = std::min(source - 1, static_cast<int>(std::ceil(hi)) - 1);
        for (int j = static_cast<int>(std::floor(lo)); j <= last; ++j) {
          const double cover = std::min(hi, j + 1.0) - std::max(lo, static_cast<double>(j));
          if (cover > 1e-9) taps.push_back({j, static_cast<float>(cover / scale)});
        }
      }
      first_tap.push_back(taps.size());
      for (int c = 0; c < cells; ++c) {
        cell_first.push_back(taps[first_tap[c * samples_per_cell]].source);
        cell_last.push_back(taps[first_tap[(c + 1) * samples_per_cell] - 1].source);
      }
    }
  };

  Axis x, y;
  explicit Scaler(const CellArea& area) : x(page_width, area.columns), y(page_height, area.rows) {}
};

struct TerminalRenderer::Chafa {
  ChafaSymbolMap* symbols = nullptr;
  ChafaCanvasConfig* config = nullptr;
  ChafaCanvas* canvas = nullptr;  // one cell (symbols) or the whole area (images)
  ChafaTermInfo* info = nullptr;

  ~Chafa() {
    if (canvas) chafa_canvas_unref(canvas);
    if (config) chafa_canvas_config_unref(config);
    if (symbols) chafa_symbol_map_unref(symbols);
    if (info) chafa_term_info_unref(info);
  }
};

TerminalRenderer::TerminalRenderer(TerminalCaps caps)
    : caps_(caps), page_(std::make_unique<Page>()) {
  // The cells are converted one at a time; threads would only add hand-overs.
  chafa_set_n_threads(1);
}

TerminalRenderer::~TerminalRenderer() = default;

void TerminalRenderer::reset(const TerminalSize& size) {
  size_ = size;
  shown_ = Shown::unknown;
  cursor_row_ = cursor_column_ = -1;
  colours_known_ = false;
  area_ = page_area(size, caps_.pixels);
  scaler_.reset();
  chafa_.reset();
  cells_.clear();
  if (!large_enough(size)) return;

  chafa_ = std::make_unique<Chafa>();
  Chafa& c = *chafa_;
  c.config = chafa_canvas_config_new();
  chafa_canvas_config_set_preprocessing_enabled(c.config, FALSE);
  chafa_canvas_config_set_dither_mode(c.config, CHAFA_DITHER_MODE_NONE);
  chafa_canvas_config_set_bg_color(c.config, 0x000000);
  if (caps_.pixels == PixelMode::symbols) {
    scaler_ = std::make_unique<Scaler>(area_);
    c.symbols = chafa_symbol_map_new();
    const int tags = caps_.half_blocks_only
                         ? CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_SOLID | CHAFA_SYMBOL_TAG_HALF
                         : CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_BLOCK;
    chafa_symbol_map_add_by_tags(c.symbols, static_cast<ChafaSymbolTags>(tags));
    chafa_canvas_config_set_symbol_map(c.config, c.symbols);
    chafa_canvas_config_set_geometry(c.config, 1, 1);
    chafa_canvas_config_set_cell_geometry(c.config, samples_per_cell, samples_per_cell);
    chafa_canvas_config_set_canvas_mode(
        c.config, caps_.colours == ColourMode::truecolor     ? CHAFA_CANVAS_MODE_TRUECOLOR
                  : caps_.colours == ColourMode::indexed_256 ? CHAFA_CANVAS_MODE_INDEXED_240
                                                             : CHAFA_CANVAS_MODE_INDEXED_16);
    chafa_canvas_config_set_work_factor(c.config, 0.5f);
    cells_.assign(static_cast<std::size_t>(area_.columns * area_.rows), Cell{});
  } else {
    // Sixels are drawn at the cell's real size; kitty scales the image to the
    // area itself, so it gets about the page's own pixels, not more.
    CellPixels cell = cell_pixels(size);
    if (caps_.pixels == PixelMode::kitty) {
      cell = {(page_width + area_.columns - 1) / area_.columns,
              (page_height + area_.rows - 1) / area_.rows};
    }
    chafa_canvas_config_set_geometry(c.config, area_.columns, area_.rows);
    chafa_canvas_config_set_cell_geometry(c.config, cell.width, cell.height);
    chafa_canvas_config_set_pixel_mode(c.config, caps_.pixels == PixelMode::kitty
                                                     ? CHAFA_PIXEL_MODE_KITTY
                                                     : CHAFA_PIXEL_MODE_SIXELS);
    chafa_canvas_config_set_canvas_mode(c.config, CHAFA_CANVAS_MODE_TRUECOLOR);
    c.info = chafa_term_db_get_fallback_info(chafa_term_db_get_default());
  }
  c.canvas = chafa_canvas_new(c.config);
  uniform_cells_.clear();
}

std::uint32_t TerminalRenderer::colour(std::uint8_t index) const {
  const Rgb& rgb = palette[index & 15];
  switch (caps_.colours) {
    case ColourMode::truecolor:
      return packed(rgb);
    case ColourMode::indexed_256:
      return nearest_240(rgb);
    case ColourMode::indexed_16:
      return ansi_16(index & 15);
  }
  return 0;
}

void TerminalRenderer::begin_picture(Shown what, std::string& out) {
  if (shown_ == what) return;
  // A clear in black leaves black cells, the blank of both pictures.
  out += "\x1b[0m";
  colours_known_ = false;
  set_colours(nullptr, colour(0), out);
  out += "\x1b[2J";
  if (caps_.pixels == PixelMode::kitty) out += "\x1b_Ga=d,d=A\x1b\\";
  cursor_row_ = cursor_column_ = -1;
  shown_ = what;
  text_.fill(TextCell{' ', text_attribute});
  std::fill(cells_.begin(), cells_.end(), Cell{U' ', colour(0), colour(0)});
}

void TerminalRenderer::draw_message(std::string& out) {
  if (shown_ == Shown::message) return;
  out += "\x1b[0m\x1b[2J";
  if (caps_.pixels == PixelMode::kitty) out += "\x1b_Ga=d,d=A\x1b\\";
  out += "\x1b[1;1H";
  out += too_small_line(size_);
  colours_known_ = false;
  cursor_row_ = cursor_column_ = -1;
  shown_ = Shown::message;
}

void TerminalRenderer::draw_text(const TextScreen& text, std::string& out) {
  if (!large_enough(size_)) return draw_message(out);
  begin_picture(Shown::text, out);
  for (int row = 0; row < text_rows; ++row) {
    for (int column = 0; column < text_columns; ++column) {
      const std::size_t i = static_cast<std::size_t>(row * text_columns + column);
      if (text[i] == text_[i]) continue;
      move_to(row, column, out);
      const std::uint32_t fg = colour(text[i].attribute & 15);
      set_colours(&fg, colour((text[i].attribute >> 4) & 7), out);
      append_utf8(out, text_glyph(text[i].character));
      ++cursor_column_;
      text_[i] = text[i];
    }
  }
}

void TerminalRenderer::draw_page(const Page& page, std::string& out) {
  examined_ = 0;
  if (!large_enough(size_)) return draw_message(out);
  const bool whole = shown_ != Shown::page;
  begin_picture(Shown::page, out);
  if (caps_.pixels == PixelMode::symbols) {
    draw_symbols(page, whole, out);
  } else if (whole || page != *page_) {
    draw_image(page, out);
  }
  *page_ = page;
}

void TerminalRenderer::draw_symbols(const Page& page, bool whole, std::string& out) {
  const Scaler::Axis& ax = scaler_->x;
  const Scaler::Axis& ay = scaler_->y;
  // The span of changed pixels in each page row.
  std::array<RowSpan, page_height> changed;
  if (!whole) {
    for (int y = 0; y < page_height; ++y) {
      changed[y] = row_change(page.data() + y * page_width, page_->data() + y * page_width);
    }
  }
  for (int row = 0; row < area_.rows; ++row) {
    int lo = 0, hi = page_width - 1;
    if (!whole) {
      lo = page_width, hi = -1;
      for (int y = ay.cell_first[row]; y <= ay.cell_last[row]; ++y) {
        lo = std::min(lo, changed[y].first);
        hi = std::max(hi, changed[y].last);
      }
      if (hi < 0) continue;
    }
    for (int column = 0; column < area_.columns; ++column) {
      if (ax.cell_last[column] < lo || ax.cell_first[column] > hi) continue;
      const Cell cell = examine(page, column, row);
      Cell& shown = cells_[static_cast<std::size_t>(row * area_.columns + column)];
      if (cell == shown) continue;
      put_cell(area_.row + row, area_.column + column, cell, out);
      shown = cell;
    }
  }
}

TerminalRenderer::Cell TerminalRenderer::examine(const Page& page, int column, int row) {
  ++examined_;
  const Scaler::Axis& ax = scaler_->x;
  const Scaler::Axis& ay = scaler_->y;
  std::array<std::uint8_t, samples_per_cell * samples_per_cell * 3> samples;
  std::uint8_t* sample = samples.data();
  for (int sy = row * samples_per_cell; sy < (row + 1) * samples_per_cell; ++sy) {
    for (int sx = column * samples_per_cell; sx < (column + 1) * samples_per_cell; ++sx) {
      float r = 0, g = 0, b = 0;
      for (std::size_t ty = ay.first_tap[sy]; ty < ay.first_tap[sy + 1]; ++ty) {
        const std::uint8_t* line = page.data() + ay.taps[ty].source * page_width;
        for (std::size_t tx = ax.first_tap[sx]; tx < ax.first_tap[sx + 1]; ++tx) {
          const float w = ay.taps[ty].weight * ax.taps[tx].weight;
          const Rgb& c = palette[line[ax.taps[tx].source] & 15];
          r += w * c.r, g += w * c.g, b += w * c.b;
        }
      }
      *sample++ = static_cast<std::uint8_t>(std::clamp(std::lround(r), 0L, 255L));
      *sample++ = static_cast<std::uint8_t>(std::clamp(std::lround(g), 0L, 255L));
      *sample++ = static_cast<std::uint8_t>(std::clamp(std::lround(b), 0L, 255L));
    }
  }
  return convert(samples.data());
}

TerminalRenderer::Cell TerminalRenderer::convert(const std::uint8_t* samples) {
  constexpr int count = samples_per_cell * samples_per_cell;
  bool uniform = true;
  for (int i = 1; i < count && uniform; ++i)
    uniform = std::memcmp(samples, samples + 3 * i, 3) == 0;
  const std::uint32_t rgb = (samples[0] << 16) | (samples[1] << 8) | samples[2];
  if (uniform) {
    for (const auto& [key, cell] : uniform_cells_) {
      if (key == rgb) return cell;
    }
  }
  ChafaCanvas* canvas = chafa_->canvas;
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, samples, samples_per_cell,
                               samples_per_cell, samples_per_cell * 3);
  Cell cell;
  cell.symbol = chafa_canvas_get_char_at(canvas, 0, 0);
  gint fg = 0, bg = 0;
  if (caps_.colours == ColourMode::truecolor) {
    chafa_canvas_get_colors_at(canvas, 0, 0, &fg, &bg);
  } else {
    chafa_canvas_get_raw_colors_at(canvas, 0, 0, &fg, &bg);
  }
  cell.fg = static_cast<std::uint32_t>(fg);
  cell.bg = static_cast<std::uint32_t>(bg);
  // One spelling for each look: a full block is a blank in its colour.
  if (cell.symbol == full_block) cell = {U' ', cell.fg, cell.fg};
  if (cell.symbol == U' ') cell.fg = cell.bg;
  if (uniform) {
    if (uniform_cells_.size() == uniform_cache_size) uniform_cells_.clear();
    uniform_cells_.emplace_back(rgb, cell);
  }
  return cell;
}

void TerminalRenderer::draw_image(const Page& page, std::string& out) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(page_pixels) * 3);
  for (int i = 0; i < page_pixels; ++i) {
    const Rgb& c = palette[page[i] & 15];
    rgb[3 * i] = c.r, rgb[3 * i + 1] = c.g, rgb[3 * i + 2] = c.b;
  }
  chafa_canvas_draw_all_pixels(chafa_->canvas, CHAFA_PIXEL_RGB8, rgb.data(), page_width,
                               page_height, page_width * 3);
  GString* image = chafa_canvas_print(chafa_->canvas, chafa_->info);
  if (caps_.pixels == PixelMode::kitty) out += "\x1b_Ga=d,d=A\x1b\\";  // the previous frame
  move_to(area_.row, area_.column, out);
  out.append(image->str, image->len);
  g_string_free(image, TRUE);
  cursor_row_ = cursor_column_ = -1;
  colours_known_ = false;
}

void TerminalRenderer::put_cell(int row, int column, const Cell& cell, std::string& out) {
  move_to(row, column, out);
  set_colours(cell.symbol == U' ' ? nullptr : &cell.fg, cell.bg, out);
  append_utf8(out, cell.symbol);
  ++cursor_column_;
}

void TerminalRenderer::move_to(int row, int column, std::string& out) {
  // With auto-wrap off the cursor stays on the last column once it is written.
  if (cursor_column_ >= size_.columns) cursor_row_ = cursor_column_ = -1;
  if (row == cursor_row_ && column == cursor_column_) return;
  out += "\x1b[";
  append_number(out, row + 1);
  out += ';';
  append_number(out, column + 1);
  out += 'H';
  cursor_row_ = row;
  cursor_column_ = column;
}

void TerminalRenderer::set_colours(const std::uint32_t* fg, std::uint32_t bg, std::string& out) {
  const bool set_fg = fg && (!colours_known_ || *fg != fg_);
  const bool set_bg = !colours_known_ || bg != bg_;
  if (!set_fg && !set_bg) return;
  out += "\x1b[";
  if (set_fg) append_colour(out, caps_.colours, true, *fg);
  if (set_fg && set_bg) out += ';';
  if (set_bg) append_colour(out, caps_.colours, false, bg);
  out += 'm';
  // Until a foreground is set after a reset, assume the one a blank ignores.
  if (set_fg) fg_ = *fg;
  if (!colours_known_ && !fg) fg_ = ~0u;
  bg_ = bg;
  colours_known_ = true;
}

std::string TerminalRenderer::goodbye(const TerminalCaps& caps) {
  return caps.pixels == PixelMode::kitty ? "\x1b_Ga=d,d=A\x1b\\" : "";
}

}  // namespace flackershow
