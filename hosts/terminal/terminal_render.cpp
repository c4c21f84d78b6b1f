#include "hosts/terminal/terminal_render.h"

#include <chafa.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "hosts/terminal/terminal_image.h"
#include "hosts/terminal/terminal_symbols.h"
#include "hosts/terminal/terminal_text.h"

namespace flackershow {
namespace {

// Puts back the terminal's own 16 colours (OSC 104).
constexpr std::string_view palette_reset = "\x1b]104\x1b\\";
// The most cells painted black where clearing does not.
constexpr long long painted_cells_limit = 1 << 20;

}  // namespace

TerminalRenderer::TerminalRenderer(TerminalCaps caps)
    : caps_(caps), writer_(caps.colours, caps.black_by_index) {
  // The cells are converted one at a time; threads would only add hand-overs.
  chafa_set_n_threads(1);
}

TerminalRenderer::~TerminalRenderer() = default;

// Sends nothing itself; Shown::unknown makes the next draw call clear the screen, and palette_set_
// makes it send the palette again.
void TerminalRenderer::reset(const TerminalSize& size) {
  size_ = size;
  shown_ = Shown::unknown;
  writer_.forget();
  writer_.set_columns(size.columns);
  area_ = page_area(size, caps_.pixels);
  text_area_ = flackershow::text_area(size);
  palette_set_ = false;
  symbols_.reset();
  image_.reset();
  // Neither encoder exists below the least size, so the draw functions must test large_enough
  // before they use one.
  if (!large_enough(size)) return;
  // For kitty the cell's pixels are rounded up, so that the cells together cover at least
  // page_width x page_height.
  if (caps_.pixels == PixelMode::symbols) {
    symbols_ = std::make_unique<SymbolEncoder>(caps_, area_);
  } else if (caps_.pixels == PixelMode::kitty) {
    // Kitty scales the picture to the area itself: about the page's pixels.
    image_ = std::make_unique<TerminalImage>(
        area_, CellPixels{(page_width + area_.columns - 1) / area_.columns,
                          (page_height + area_.rows - 1) / area_.rows});
  } else {
    // A cell larger than the largest picture (a terminal reporting a huge
    // pixel size) is one cell of the area: the picture stops at the limit.
    const CellPixels cell = cell_pixels(size);
    image_ = std::make_unique<TerminalImage>(
        area_,
        CellPixels{std::min(cell.width, max_image_width), std::min(cell.height, max_image_height)});
  }
}

void TerminalRenderer::begin_picture(Shown what, std::string& out) {
  if (shown_ == what) return;
  if (caps_.palette && !palette_set_) {
    palette_set_ = true;
    // The 16 ANSI colours made the page's, one OSC 4 each (st takes only the
    // first colour of a command that sets several).
    for (std::uint8_t ansi = 0; ansi < 16; ++ansi) {
      const Rgb& c = palette[ansi_16(ansi)];
      char entry[32];
      std::snprintf(entry, sizeof entry, "\x1b]4;%d;#%02x%02x%02x\x1b\\", ansi, c.r, c.g, c.b);
      out += entry;
    }
  }
  // A clear in black leaves black cells, the blank of both pictures.
  out += "\x1b[0m";
  writer_.forget();
  const std::uint32_t black = writer_.colour(0);
  writer_.set_colours(nullptr, black, out);
  out += "\x1b[2J";
  if (caps_.paint_background) paint_background(out);
  if (caps_.pixels == PixelMode::kitty) out += kitty_delete_all;
  writer_.forget_cursor();
  shown_ = what;
  mirror_.forget();
  text_.fill(TextCell{' ', text_attribute});
  if (symbols_) symbols_->clear({U' ', black, black});
  if (image_) {
    std::fill(image_->shown.begin(), image_->shown.end(), 0);
    std::fill(image_->blackened.begin(), image_->blackened.end(), 0);
    std::fill(image_->tile_sent.begin(), image_->tile_sent.end(), false);
    image_->picture_sent = false;
  }
}

// Black spaces over the screen where clearing does not make it black: the
// whole screen up to painted_cells_limit cells, and beyond that (no one sees
// all of such a screen) the pictures' areas only.
void TerminalRenderer::paint_background(std::string& out) {
  const bool whole = static_cast<long long>(size_.columns) * size_.rows <= painted_cells_limit;
  const std::array<CellArea, 2> areas = {whole ? CellArea{0, 0, size_.columns, size_.rows} : area_,
                                         whole ? CellArea{} : text_area_};
  for (const CellArea& a : areas) {
    for (int row = a.row; row < a.row + a.rows; ++row) {
      writer_.move_to(row, a.column, out);
      out.append(static_cast<std::size_t>(a.columns), ' ');
      writer_.forget_cursor();
    }
  }
}

void TerminalRenderer::draw_message(std::string& out) {
  // The message depends only on the size, and a new size comes through reset(), which sets
  // Shown::unknown; so a message already up is still right.
  if (shown_ == Shown::message) return;
  out += "\x1b[0m\x1b[2J";
  if (caps_.pixels == PixelMode::kitty) out += kitty_delete_all;
  out += "\x1b[1;1H";
  out += too_small_line(size_);
  // The message was written without the writer, which must not go on trusting its old colours and
  // cursor.
  writer_.forget();
  shown_ = Shown::message;
}

void TerminalRenderer::draw_text(const TextScreen& text, std::string& out) {
  if (!large_enough(size_)) return draw_message(out);
  begin_picture(Shown::text, out);
  draw_text_cells(text, text_, text_area_, writer_, out);
}

void TerminalRenderer::draw_page(const Page& page, std::string& out) {
  // Set to 0 first, so that a call that shows only the message reports no cells.
  examined_ = 0;
  if (!large_enough(size_)) return draw_message(out);
  begin_picture(Shown::page, out);
  if (symbols_) {
    symbols_->draw(page, mirror_, writer_, out);
    examined_ = symbols_->examined();
  } else {
    draw_image(page, out);
  }
}

const std::vector<TerminalRenderer::Cell>& TerminalRenderer::cells() const {
  // Static, so that the reference returned stays valid where there are no symbols.
  static const std::vector<Cell> none;
  return symbols_ ? symbols_->cells() : none;
}

void TerminalRenderer::draw_image(const Page& page, std::string& out) {
  TerminalImage& im = *image_;
  const Rect changed = mirror_.update(page);
  examined_ = 0;
  const CellArea showing = im.cells_showing(changed);
  const int c0 = showing.column, c1 = showing.column + showing.columns - 1;
  const int r0 = showing.row, r1 = showing.row + showing.rows - 1;
  std::vector<bool> dirty(static_cast<std::size_t>(area_.columns * area_.rows));
  for (int row = r0; row <= r1; ++row) {
    for (int column = c0; column <= c1; ++column) {
      if (!im.take_cell(page, column, row)) continue;
      dirty[static_cast<std::size_t>(row * area_.columns + column)] = true;
      ++examined_;
    }
  }
  if (examined_ == 0) return;
  if (caps_.pixels == PixelMode::sixels) {
    send_sixels(im, dirty, area_, writer_, out);
  } else {
    send_kitty(im, dirty, area_, writer_, out);
  }
}

// Works from the capabilities alone, so the bytes can be had without a renderer and before the
// first picture.
std::string TerminalRenderer::goodbye(const TerminalCaps& caps) {
  std::string bytes;
  if (caps.pixels == PixelMode::kitty) bytes += kitty_delete_all;
  if (caps.palette) bytes += palette_reset;
  return bytes;
}

}  // namespace flackershow
