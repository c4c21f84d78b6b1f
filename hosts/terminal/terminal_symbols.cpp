#include "hosts/terminal/terminal_symbols.h"

#include <chafa.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "picture/scale.h"

namespace flackershow {
namespace {

constexpr int samples_per_cell = 8;  // chafa's symbols are drawn on 8 x 8
constexpr std::size_t uniform_cache_size = 256;
constexpr char32_t full_block = U'\u2588';

}  // namespace

// Area-averaging from the page to the samples of the area's cells, one axis
// at a time: each sample is the mean of the page pixels it covers, weighted by
// how much of each it covers.
struct SymbolEncoder::Scaler {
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
struct SymbolEncoder::Chafa {
  ChafaSymbolMap* symbols = nullptr;
  ChafaCanvasConfig* config = nullptr;
  ChafaCanvas* canvas = nullptr;

  ~Chafa() {
    if (canvas) chafa_canvas_unref(canvas);
    if (config) chafa_canvas_config_unref(config);
    if (symbols) chafa_symbol_map_unref(symbols);
  }
};

SymbolEncoder::SymbolEncoder(const TerminalCaps& caps, const CellArea& area)
    : caps_(caps), area_(area) {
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
  cells_.assign(static_cast<std::size_t>(area_.columns * area_.rows), SymbolCell{});
  c.canvas = chafa_canvas_new(c.config);
}

SymbolEncoder::~SymbolEncoder() = default;

void SymbolEncoder::clear(const SymbolCell& blank) {
  std::fill(cells_.begin(), cells_.end(), blank);
}

void SymbolEncoder::draw(const Page& page, PageMirror& mirror, CellWriter& writer,
                         std::string& out) {
  examined_ = 0;
  const Scaler::Axis& ax = scaler_->x;
  const Scaler::Axis& ay = scaler_->y;
  // The span of changed pixels in each page row.
  std::array<RowSpan, page_height> changed;
  const Rect part = mirror.changed(page);
  const bool whole = part == whole_page;
  for (int y = part.y; !whole && y < part.y + part.h; ++y) {
    changed[y] = row_change(page.data() + y * page_width, mirror.shown().data() + y * page_width);
  }
  mirror.take(page, part);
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
      const SymbolCell cell = examine(page, column, row, writer);
      SymbolCell& shown = cells_[static_cast<std::size_t>(row * area_.columns + column)];
      if (cell == shown) continue;
      writer.put(area_.row + row, area_.column + column, cell.symbol,
                 cell.symbol == U' ' ? nullptr : &cell.fg, cell.bg, out);
      shown = cell;
    }
  }
}

SymbolCell SymbolEncoder::examine(const Page& page, int column, int row, const CellWriter& writer) {
  ++examined_;
  if (nearest_) return examine_16(page, column, row, writer);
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
SymbolCell SymbolEncoder::examine_16(const Page& page, int column, int row,
                                     const CellWriter& writer) {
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
  if (b < 0) return {U' ', writer.colour(a), writer.colour(a)};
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
  SymbolCell cell{chafa_canvas_get_char_at(canvas, 0, 0), writer.colour(a), writer.colour(b)};
  if (cell.symbol == full_block) cell = {U' ', cell.fg, cell.fg};
  if (cell.symbol == U' ') cell.fg = cell.bg;
  return cell;
}

SymbolCell SymbolEncoder::convert(const std::uint8_t* samples) {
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
  SymbolCell cell;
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

}  // namespace flackershow
