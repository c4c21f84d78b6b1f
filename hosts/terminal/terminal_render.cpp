#include "hosts/terminal/terminal_render.h"

#include <chafa.h>
#include <glib.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "picture/page_diff.h"
#include "picture/scale.h"

namespace flackershow {
namespace {

constexpr int samples_per_cell = 8;  // chafa's symbols are drawn on 8 x 8
constexpr std::size_t uniform_cache_size = 256;
constexpr char32_t full_block = U'\u2588';
// Kitty's images take their data in pieces of at most 4096 bytes of base64.
constexpr std::size_t kitty_chunk = 4096;
constexpr std::string_view kitty_delete_all = "\x1b_Ga=d,d=A,q=2\x1b\\";
// Puts back the terminal's own 16 colours (OSC 104).
constexpr std::string_view palette_reset = "\x1b]104\x1b\\";

void append_number(std::string& out, int value) {
  char digits[12];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

void append_utf8(std::string& out, char32_t c) {
  gchar bytes[6];
  out.append(bytes, static_cast<std::size_t>(g_unichar_to_utf8(static_cast<gunichar>(c), bytes)));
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
    case ColourMode::none:
      break;
  }
}

// One colour's sixels of a band, run-length coded, without the blank end.
void append_sixel_row(std::string& out, const std::uint8_t* bits, int width) {
  int x = 0;
  int end = width;
  while (end > 0 && bits[end - 1] == 0) --end;
  while (x < end) {
    int run = 1;
    while (x + run < end && bits[x + run] == bits[x]) ++run;
    const char sixel = static_cast<char>('?' + bits[x]);
    if (run > 3) {
      out += '!';
      append_number(out, run);
      out += sixel;
    } else {
      out.append(static_cast<std::size_t>(run), sixel);
    }
    x += run;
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

// Symbol mode: a canvas of one cell, which converts the cells one by one.
struct TerminalRenderer::Chafa {
  ChafaSymbolMap* symbols = nullptr;
  ChafaCanvasConfig* config = nullptr;
  ChafaCanvas* canvas = nullptr;

  ~Chafa() {
    if (canvas) chafa_canvas_unref(canvas);
    if (config) chafa_canvas_config_unref(config);
    if (symbols) chafa_symbol_map_unref(symbols);
  }
};

// The picture of the image modes as the terminal shows it: colour indices at
// image pixels, a whole number of them per cell, each taken from the page
// pixel nearest its centre.
struct TerminalRenderer::Image {
  CellPixels cell;
  int width, height;
  PageScale scale;
  std::vector<std::uint8_t> shown;
  // 1 where the terminal does not show `shown` yet (the screen is cleared to
  // black, as `shown` starts): the sixels leave every other pixel as it is
  // (transparent), so a frame costs what changed, not the cells around it.
  std::vector<std::uint8_t> fresh;
  int tiles_x, tiles_y;         // kitty's tiles
  std::vector<bool> tile_sent;  // the tile has an image of its own
  bool picture_sent = false;    // the whole picture (kitty) is on the screen

  Image(const CellArea& area, CellPixels pixels)
      : cell(pixels),
        width(area.columns * pixels.width),
        height(area.rows * pixels.height),
        scale(width, height),
        shown(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)),
        fresh(shown.size(), 0),
        tiles_x((area.columns + kitty_tile_columns - 1) / kitty_tile_columns),
        tiles_y((area.rows + kitty_tile_rows - 1) / kitty_tile_rows),
        tile_sent(static_cast<std::size_t>(tiles_x * tiles_y)) {}

  std::uint8_t* row(int y) { return shown.data() + static_cast<std::size_t>(y) * width; }

  // Takes the cell's pixels from the page; whether any changed.
  bool take_cell(const Page& page, int column, int row_of_cell) {
    bool changed = false;
    for (int y = row_of_cell * cell.height; y < (row_of_cell + 1) * cell.height; ++y) {
      const std::uint8_t* line = page.data() + scale.source_row(y) * page_width;
      std::uint8_t* to = row(y);
      std::uint8_t* is_fresh = fresh.data() + (to - shown.data());
      for (int x = column * cell.width; x < (column + 1) * cell.width; ++x) {
        const std::uint8_t v = line[scale.source_column(x)] & 15;
        if (to[x] != v) {
          changed = true;
          is_fresh[x] = 1;
        }
        to[x] = v;
      }
    }
    return changed;
  }

  // The colours of the fresh pixels in a rectangle, one bit each.
  unsigned colours_in(const Rect& r) {
    unsigned used = 0;
    for (int y = r.y; y < r.y + r.h; ++y) {
      const std::uint8_t* line = row(y);
      const std::uint8_t* is_fresh = fresh.data() + (line - shown.data());
      for (int x = r.x; x < r.x + r.w; ++x) used |= static_cast<unsigned>(is_fresh[x]) << line[x];
    }
    return used;
  }

  // The sixels of one band (up to 6 rows), a pass per colour.
  void append_sixel_band(const Rect& band, std::string& out) {
    const unsigned used = colours_in(band);
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(band.w));
    bool first = true;
    for (int i = 0; i < 16; ++i) {
      if (!(used & (1u << i))) continue;
      std::fill(bits.begin(), bits.end(), 0);
      for (int k = 0; k < band.h; ++k) {
        const std::uint8_t* line = row(band.y + k) + band.x;
        const std::uint8_t* is_fresh = fresh.data() + (line - shown.data());
        for (int x = 0; x < band.w; ++x) {
          if (line[x] == i && is_fresh[x]) bits[static_cast<std::size_t>(x)] |= 1u << k;
        }
      }
      if (!first) out += '$';  // back to the band's start
      first = false;
      out += '#';
      append_number(out, i);
      append_sixel_row(out, bits.data(), band.w);
    }
  }

  // The cells whose pixels show pixels of `page_rect`, as a rectangle of
  // cells (empty when none does).
  CellArea cells_showing(const Rect& page_rect) const {
    const Rect r = scale.covering(page_rect);
    if (r.empty()) return {};
    const int c0 = r.x / cell.width, r0 = r.y / cell.height;
    return {c0, r0, (r.x + r.w - 1) / cell.width - c0 + 1, (r.y + r.h - 1) / cell.height - r0 + 1};
  }
};

TerminalRenderer::TerminalRenderer(TerminalCaps caps) : caps_(caps) {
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
  text_area_ = flackershow::text_area(size);
  scaler_.reset();
  nearest_.reset();
  palette_set_ = false;
  chafa_.reset();
  image_.reset();
  cells_.clear();
  uniform_cells_.clear();
  if (!large_enough(size)) return;
  if (caps_.pixels == PixelMode::symbols) {
    set_up_symbols();
  } else if (caps_.pixels == PixelMode::kitty) {
    // Kitty scales the picture to the area itself: about the page's pixels.
    image_ =
        std::make_unique<Image>(area_, CellPixels{(page_width + area_.columns - 1) / area_.columns,
                                                  (page_height + area_.rows - 1) / area_.rows});
  } else {
    // A cell larger than the largest picture (a terminal reporting a huge
    // pixel size) is one cell of the area: the picture stops at the limit.
    const CellPixels cell = cell_pixels(size);
    image_ = std::make_unique<Image>(area_, CellPixels{std::min(cell.width, max_image_width),
                                                       std::min(cell.height, max_image_height)});
  }
}

void TerminalRenderer::set_up_symbols() {
  // Without colours, a picture in the palette's colours would keep only its
  // brightest parts (the candle's red body would be blank): every colour but
  // black is drawn, as a silhouette in the terminal's own colours.
  static constexpr std::array<Rgb, 16> silhouette = [] {
    std::array<Rgb, 16> colours{};
    for (std::size_t i = 1; i < colours.size(); ++i) colours[i] = {255, 255, 255};
    return colours;
  }();
  sample_colours_ = caps_.colours == ColourMode::none ? &silhouette : &palette;
  scaler_ = std::make_unique<Scaler>(area_);
  if (caps_.colours == ColourMode::indexed_16) {
    nearest_ = std::make_unique<PageScale>(area_.columns * samples_per_cell,
                                           area_.rows * samples_per_cell);
  }
  chafa_ = std::make_unique<Chafa>();
  Chafa& c = *chafa_;
  c.config = chafa_canvas_config_new();
  chafa_canvas_config_set_preprocessing_enabled(c.config, FALSE);
  chafa_canvas_config_set_dither_mode(c.config, CHAFA_DITHER_MODE_NONE);
  chafa_canvas_config_set_bg_color(c.config, 0x000000);
  chafa_canvas_config_set_fg_color(c.config, 0xFFFFFF);
  c.symbols = chafa_symbol_map_new();
  int tags = CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_BLOCK;
  if (caps_.ascii_only) {
    tags = CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_ASCII;
  } else if (caps_.half_blocks_only) {
    tags = CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_SOLID | CHAFA_SYMBOL_TAG_HALF;
  }
  chafa_symbol_map_add_by_tags(c.symbols, static_cast<ChafaSymbolTags>(tags));
  chafa_canvas_config_set_symbol_map(c.config, c.symbols);
  chafa_canvas_config_set_geometry(c.config, 1, 1);
  chafa_canvas_config_set_cell_geometry(c.config, samples_per_cell, samples_per_cell);
  // With 16 colours the cell is split into two of the page's colours first
  // (examine_16): chafa only picks the symbol, from white on black.
  static constexpr ChafaCanvasMode modes[] = {CHAFA_CANVAS_MODE_TRUECOLOR,
                                              CHAFA_CANVAS_MODE_INDEXED_240, CHAFA_CANVAS_MODE_FGBG,
                                              CHAFA_CANVAS_MODE_FGBG};
  chafa_canvas_config_set_canvas_mode(c.config, modes[static_cast<int>(caps_.colours)]);
  chafa_canvas_config_set_work_factor(c.config, 0.5f);
  cells_.assign(static_cast<std::size_t>(area_.columns * area_.rows), Cell{});
  c.canvas = chafa_canvas_new(c.config);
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
    case ColourMode::none:
      break;
  }
  return 0;
}

void TerminalRenderer::begin_picture(Shown what, std::string& out) {
  if (shown_ == what) return;
  if (caps_.palette && !palette_set_) {
    palette_set_ = true;
    // The 16 ANSI colours made the page's (OSC 4), in ANSI order.
    out += "\x1b]4";
    for (std::uint8_t ansi = 0; ansi < 16; ++ansi) {
      const Rgb& c = palette[ansi_16(ansi)];
      char spec[16];
      std::snprintf(spec, sizeof spec, ";%d;#%02x%02x%02x", ansi, c.r, c.g, c.b);
      out += spec;
    }
    out += "\x1b\\";
  }
  // A clear in black leaves black cells, the blank of both pictures.
  out += "\x1b[0m";
  colours_known_ = false;
  set_colours(nullptr, colour(0), out);
  out += "\x1b[2J";
  if (caps_.pixels == PixelMode::kitty) out += kitty_delete_all;
  cursor_row_ = cursor_column_ = -1;
  shown_ = what;
  mirror_.forget();
  text_.fill(TextCell{' ', text_attribute});
  std::fill(cells_.begin(), cells_.end(), Cell{U' ', colour(0), colour(0)});
  if (image_) {
    std::fill(image_->shown.begin(), image_->shown.end(), 0);
    std::fill(image_->fresh.begin(), image_->fresh.end(), 0);
    std::fill(image_->tile_sent.begin(), image_->tile_sent.end(), false);
    image_->picture_sent = false;
  }
}

void TerminalRenderer::draw_message(std::string& out) {
  if (shown_ == Shown::message) return;
  out += "\x1b[0m\x1b[2J";
  if (caps_.pixels == PixelMode::kitty) out += kitty_delete_all;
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
      move_to(text_area_.row + row, text_area_.column + column, out);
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
  } else {
    draw_image(page, out);
  }
}

void TerminalRenderer::draw_symbols(const Page& page, bool whole, std::string& out) {
  const Scaler::Axis& ax = scaler_->x;
  const Scaler::Axis& ay = scaler_->y;
  // The span of changed pixels in each page row.
  std::array<RowSpan, page_height> changed;
  const Rect part = mirror_.changed(page);
  for (int y = part.y; !whole && y < part.y + part.h; ++y) {
    changed[y] = row_change(page.data() + y * page_width, mirror_.shown().data() + y * page_width);
  }
  mirror_.take(page, part);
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
  if (nearest_) return examine_16(page, column, row);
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
          const Rgb& c = (*sample_colours_)[line[ax.taps[tx].source] & 15];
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

// The cell's samples are the page's pixels under their centres; its two most
// frequent colours become its foreground and background (any other colour
// goes with the nearer of the two), and chafa picks the symbol that draws
// the split. Every cell is then in the page's own colours: no averages, which
// the 16 colours would turn into a colour of their own.
TerminalRenderer::Cell TerminalRenderer::examine_16(const Page& page, int column, int row) {
  constexpr int count = samples_per_cell * samples_per_cell;
  std::array<std::uint8_t, count> index;
  std::array<int, 16> frequency{};
  for (int sy = 0; sy < samples_per_cell; ++sy) {
    const std::uint8_t* line =
        page.data() + nearest_->source_row(row * samples_per_cell + sy) * page_width;
    for (int sx = 0; sx < samples_per_cell; ++sx) {
      const std::uint8_t v = line[nearest_->source_column(column * samples_per_cell + sx)] & 15;
      index[static_cast<std::size_t>(sy * samples_per_cell + sx)] = v;
      ++frequency[v];
    }
  }
  int a = 0, b = -1;
  for (int i = 1; i < 16; ++i) {
    if (frequency[i] > frequency[a]) a = i;
  }
  for (int i = 0; i < 16; ++i) {
    if (i != a && frequency[i] > 0 && (b < 0 || frequency[i] > frequency[b])) b = i;
  }
  if (b < 0) return {U' ', colour(a), colour(a)};
  auto distance = [](const Rgb& p, const Rgb& q) {
    return (p.r - q.r) * (p.r - q.r) + (p.g - q.g) * (p.g - q.g) + (p.b - q.b) * (p.b - q.b);
  };
  std::array<std::uint8_t, count * 3> samples;
  for (int i = 0; i < count; ++i) {
    const int v = index[static_cast<std::size_t>(i)];
    const bool fg =
        v == a || (v != b && distance(palette[v], palette[a]) <= distance(palette[v], palette[b]));
    std::fill_n(samples.begin() + 3 * i, 3, fg ? 255 : 0);
  }
  ChafaCanvas* canvas = chafa_->canvas;
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, samples.data(), samples_per_cell,
                               samples_per_cell, samples_per_cell * 3);
  Cell cell{chafa_canvas_get_char_at(canvas, 0, 0), colour(a), colour(b)};
  if (cell.symbol == full_block) cell = {U' ', cell.fg, cell.fg};
  if (cell.symbol == U' ') cell.fg = cell.bg;
  return cell;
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
  if (caps_.colours == ColourMode::none) {
    cell.fg = cell.bg = 0;  // the symbol alone
  } else {
    // One spelling for each look: a full block is a blank in its colour.
    if (cell.symbol == full_block) cell = {U' ', cell.fg, cell.fg};
    if (cell.symbol == U' ') cell.fg = cell.bg;
  }
  if (uniform) {
    if (uniform_cells_.size() == uniform_cache_size) uniform_cells_.clear();
    uniform_cells_.emplace_back(rgb, cell);
  }
  return cell;
}

void TerminalRenderer::draw_image(const Page& page, std::string& out) {
  Image& im = *image_;
  const Rect changed = mirror_.update(page);
  examined_ = 0;
  const CellArea showing = im.cells_showing(changed);
  const int c0 = showing.column, c1 = showing.column + showing.columns - 1;
  const int r0 = showing.row, r1 = showing.row + showing.rows - 1;
  std::vector<bool> dirty(static_cast<std::size_t>(area_.columns * area_.rows));
  CellArea box{area_.columns, area_.rows, 0, 0};  // column, row: the least; then the most
  int right = -1, bottom = -1;
  for (int row = r0; row <= r1; ++row) {
    for (int column = c0; column <= c1; ++column) {
      if (!im.take_cell(page, column, row)) continue;
      dirty[static_cast<std::size_t>(row * area_.columns + column)] = true;
      ++examined_;
      box.column = std::min(box.column, column);
      box.row = std::min(box.row, row);
      right = std::max(right, column);
      bottom = std::max(bottom, row);
    }
  }
  if (right < 0) return;
  box.columns = right - box.column + 1;
  box.rows = bottom - box.row + 1;
  if (caps_.pixels == PixelMode::sixels) {
    send_sixels(box, out);
  } else {
    send_kitty(dirty, out);
  }
}

void TerminalRenderer::send_sixels(const CellArea& cells, std::string& out) {
  Image& im = *image_;
  const Rect r{cells.column * im.cell.width, cells.row * im.cell.height,
               cells.columns * im.cell.width, cells.rows * im.cell.height};
  move_to(area_.row + cells.row, area_.column + cells.column, out);
  // P2 = 1: bits left 0 keep what the screen shows: only fresh pixels are set.
  out += "\x1bP0;1;0q\"1;1;";
  append_number(out, r.w);
  out += ';';
  append_number(out, r.h);
  const unsigned used = im.colours_in({r.x, r.y, r.w, r.h});
  for (int i = 0; i < 16; ++i) {
    if (!(used & (1u << i))) continue;
    out += '#';
    append_number(out, i);
    out += ";2";  // RGB, in percent
    for (int part : {palette[i].r, palette[i].g, palette[i].b}) {
      out += ';';
      append_number(out, (part * 100 + 127) / 255);
    }
  }
  for (int band = 0; band < r.h; band += 6) {
    im.append_sixel_band({r.x, r.y + band, r.w, std::min(6, r.h - band)}, out);
    if (band + 6 < r.h) out += '-';
  }
  out += "\x1b\\";
  for (int y = r.y; y < r.y + r.h; ++y) {
    std::fill_n(im.fresh.begin() + static_cast<std::ptrdiff_t>(y) * im.width + r.x, r.w, 0);
  }
  // Where the cursor stands after an image depends on the terminal.
  cursor_row_ = cursor_column_ = -1;
}

void TerminalRenderer::send_kitty(const std::vector<bool>& dirty, std::string& out) {
  Image& im = *image_;
  std::vector<int> tiles;
  for (int ty = 0; ty < im.tiles_y; ++ty) {
    for (int tx = 0; tx < im.tiles_x; ++tx) {
      bool changed = false;
      for (int row = ty * kitty_tile_rows; row < std::min(area_.rows, (ty + 1) * kitty_tile_rows);
           ++row) {
        for (int column = tx * kitty_tile_columns;
             column < std::min(area_.columns, (tx + 1) * kitty_tile_columns); ++column) {
          changed = changed || dirty[static_cast<std::size_t>(row * area_.columns + column)];
        }
      }
      if (changed) tiles.push_back(ty * im.tiles_x + tx);
    }
  }
  if (!im.picture_sent || tiles.size() * 2 > im.tile_sent.size()) {
    im.picture_sent = true;
    out += kitty_delete_all;
    std::fill(im.tile_sent.begin(), im.tile_sent.end(), false);
    send_kitty_image(1, {0, 0, area_.columns, area_.rows}, out);
    return;
  }
  for (int tile : tiles) {
    const int tx = tile % im.tiles_x, ty = tile / im.tiles_x;
    const CellArea cells{tx * kitty_tile_columns, ty * kitty_tile_rows,
                         std::min(kitty_tile_columns, area_.columns - tx * kitty_tile_columns),
                         std::min(kitty_tile_rows, area_.rows - ty * kitty_tile_rows)};
    if (im.tile_sent[static_cast<std::size_t>(tile)]) {
      out += "\x1b_Ga=d,d=I,q=2,i=";
      append_number(out, 2 + tile);
      out += "\x1b\\";
    }
    send_kitty_image(2 + tile, cells, out);
    im.tile_sent[static_cast<std::size_t>(tile)] = true;
  }
}

void TerminalRenderer::send_kitty_image(int id, const CellArea& cells, std::string& out) {
  Image& im = *image_;
  const int x0 = cells.column * im.cell.width, y0 = cells.row * im.cell.height;
  const int w = cells.columns * im.cell.width, h = cells.rows * im.cell.height;
  std::vector<std::uint8_t> rgb;
  rgb.reserve(static_cast<std::size_t>(w) * h * 3);
  for (int y = y0; y < y0 + h; ++y) {
    const std::uint8_t* line = im.row(y);
    for (int x = x0; x < x0 + w; ++x) {
      const Rgb& c = palette[line[x]];
      rgb.insert(rgb.end(), {c.r, c.g, c.b});
    }
  }
  uLongf packed_size = compressBound(rgb.size());
  std::vector<Bytef> packed_bytes(packed_size);
  compress2(packed_bytes.data(), &packed_size, rgb.data(), rgb.size(), Z_BEST_COMPRESSION);
  gchar* base64 = g_base64_encode(packed_bytes.data(), packed_size);
  const std::string data(base64);
  g_free(base64);

  move_to(area_.row + cells.row, area_.column + cells.column, out);
  // The tiles over the whole picture; the cursor stays where it is (C=1);
  // no answers (q=2), which would come in with the keys.
  out += "\x1b_Ga=T,q=2,f=24,o=z,C=1,z=";
  out += id == 1 ? '0' : '1';
  out += ",i=";
  append_number(out, id);
  out += ",s=";
  append_number(out, w);
  out += ",v=";
  append_number(out, h);
  out += ",c=";
  append_number(out, cells.columns);
  out += ",r=";
  append_number(out, cells.rows);
  for (std::size_t at = 0;; at += kitty_chunk) {
    const bool more = at + kitty_chunk < data.size();
    out += at == 0 ? "," : "\x1b_G";
    out += more ? "m=1;" : "m=0;";
    out.append(data, at, kitty_chunk);
    out += "\x1b\\";
    if (!more) break;
  }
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
  if (caps_.colours == ColourMode::none) return;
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
  std::string bytes;
  if (caps.pixels == PixelMode::kitty) bytes += kitty_delete_all;
  if (caps.palette) bytes += palette_reset;
  return bytes;
}

}  // namespace flackershow
