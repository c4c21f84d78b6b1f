// The graphics screen: two 640 x 350 pages of colour indices 0-15, the ink,
// lines, boxes, pixels, saved blocks, ellipses and arcs, and flood fill.
//
// Reals arrive as double (the program's single-precision values widen
// exactly) and become integers by rounding to nearest, ties to even; a value
// outside -32768..32767, or not finite, raises error 6. Of a colour only the
// low four bits count. Pixels set off the screen are dropped. Every drawing
// operation raises error 5 while the text screen is in use.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "services/display.h"

namespace flackershow {

struct MachineState;

enum class Shape { line, box, filled_box };

// Start and end angle of an arc, radians, counterclockwise as seen on the
// screen. A negative angle also draws a line from the centre to its end point.
struct Arc {
  double start;
  double end;
};

struct EllipseOptions {
  std::optional<double> colour = std::nullopt;  // else the ink
  std::optional<Arc> arc = std::nullopt;        // else the whole ellipse
  std::optional<double> aspect = std::nullopt;  // else the default, 0.73f
};

// Bytes of a saved block of w x h pixels: two 16-bit little-endian words (w,
// h), then per row, per bit plane 3 down to 0, ceil(w / 8) bytes, leftmost
// pixel in the most significant bit.
constexpr std::size_t saved_block_size(int w, int h) {
  return 4 + 4 * static_cast<std::size_t>(h) * static_cast<std::size_t>((w + 7) / 8);
}

inline constexpr float default_aspect = 0.73f;

// A store for save_block that holds the block's pixels decoded as well, so
// that restoring it never decodes the store or compares it again: for the
// blocks a program saves once and restores every frame. Its bytes are those
// of a store of saved_block_size(w, h) (all 0 until saved), and only
// save_block writes them.
class SavedBlock {
 public:
  SavedBlock(int w, int h);
  std::span<const std::uint8_t> store() const { return store_; }

 private:
  friend class Screen;
  // Of one row, the pixels from the first not 0 up to the last: outside
  // them an exclusive or changes nothing.
  struct Span {
    std::uint16_t begin = 0, end = 0;
  };
  std::vector<std::uint8_t> store_;
  std::vector<std::uint8_t> pixels_;  // the block's w * h colour indices
  std::vector<Span> spans_;           // one per row
};

class Screen {
 public:
  explicit Screen(MachineState& state);

  // Mode 9: 640 x 350, 16 colours, two pages. Both pages black, page 0 drawn
  // and shown, ink 15. Any other mode is error 5.
  void select_mode(double mode);
  // Drawing and shown page, 0 or 1 each (else error 5); shows at once.
  void select_pages(double draw, double shown);
  // Text screen: blank cells, cursor to row 1, column 1. Graphics: the drawing
  // page becomes 0.
  void clear_page();
  void set_ink(double colour);
  void draw_line(double x1, double y1, double x2, double y2, std::optional<double> colour = {},
                 Shape shape = Shape::line);
  void plot(double x, double y, std::optional<double> colour = {});
  // As plot(x + i, y, colours[i]) for i = 0, 1, ... in turn, for a row of a
  // sprite whose coordinates are integers already: one operation per pixel,
  // the same pixels and the same errors at the same positions, without
  // converting and checking reals pixel by pixel. With skip_zero, the pixels
  // whose colours[i] is 0 are not plotted and count no operation.
  void plot_row(int x, int y, std::span<const std::uint8_t> colours, bool skip_zero = false);
  // Colour index of the pixel, -1 off the screen.
  int pixel_at(double x, double y);
  // Saves the rectangle (corners in any order, both included) into `store`.
  // Error 5 for a corner off the screen or a store smaller than the block.
  void save_block(double x1, double y1, double x2, double y2, std::span<std::uint8_t> store);
  // The same into a SavedBlock's store, with its pixels.
  void save_block(double x1, double y1, double x2, double y2, SavedBlock& block);
  // Exclusive-ors the block into the drawing page with its upper left corner
  // at (x, y). Error 5 when any of it would lie off the screen, or the store
  // is shorter than the size its header gives.
  void restore_block(std::span<const std::uint8_t> store, double x, double y);
  // As restore_block(block.store(), x, y).
  void restore_block(const SavedBlock& block, double x, double y);
  // Whole ellipse or arc. Error 5 for a negative radius or aspect, or a NaN
  // aspect; error 6 where the rasteriser's 32-bit arithmetic would overflow.
  void draw_ellipse(double x, double y, double radius, const EllipseOptions& options = {});
  // Fills the 4-connected region around (x, y) with the ink, up to pixels of
  // the ink's colour.
  void flood_fill(double x, double y);

  int ink() const { return ink_; }
  int drawing_page() const;
  int shown_page() const;
  const Page& page(int index) const;

 private:
  void need_graphics() const;
  std::uint8_t colour_or_ink(std::optional<double> colour) const;
  void set_pixel(int x, int y, std::uint8_t colour);
  void line(int x1, int y1, int x2, int y2, std::uint8_t colour);
  Page& canvas();

  // Where a restore goes, once its store and place are checked.
  struct BlockPlace {
    int left, top, w, h;
  };
  BlockPlace restore_place(std::span<const std::uint8_t> store, double x, double y);
  void combine(const SavedBlock& block, BlockPlace place);
  static void decode(SavedBlock& block);

  MachineState& m_;
  std::uint8_t ink_ = 15;
  std::vector<std::uint32_t> fill_stack_;  // sized once: every pixel at most once
  // A plain store decoded for one restore; sized once, for the largest block.
  SavedBlock scratch_{page_width, page_height};
};

}  // namespace flackershow
