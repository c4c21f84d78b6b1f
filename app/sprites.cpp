/*
 * Makes the two sprites by drawing them on the screen and reading the pixels back. Each shape is
 * built in layers, later colours over earlier ones, then copied row by row into a float table and
 * a table of colour indices. The plotting code relies on this row order.
 */
#include "app/sprites.h"

namespace flackershow {
void build_sprite_tables(Machine& machine, Animation& animation) {
  Screen& screen = machine.screen;

  // The flame: a yellow outer flame, a blue core, a cyan rim and edges.
  screen.set_ink(14);
  screen.draw_ellipse(7, 17, 7, {.arc = Arc{half_arc_start, half_arc_end}});
  screen.draw_line(7, 0, 0, 17);
  screen.draw_line(7, 0, 14, 17);
  screen.flood_fill(7, 17);
  screen.set_ink(1);
  // The blue outline is closed before the fill starts inside it, at (7, 20).
  screen.draw_ellipse(7, 20, 2, {.arc = Arc{half_arc_start, half_arc_end}});
  screen.draw_line(7, 10, 5, 19);
  screen.draw_line(7, 10, 9, 19);
  screen.flood_fill(7, 20);
  screen.set_ink(3);
  screen.draw_ellipse(7, 20, 3, {.arc = Arc{3.0f, 6.5f}});
  screen.draw_line(7, 10, 4, 19);
  screen.draw_line(7, 10, 10, 19);
  screen.draw_line(7, 9, 3, 19);
  screen.draw_line(7, 9, 11, 19);

  for (int y = 0; y <= flame_rows - 1; ++y) {
    for (int x = 0; x <= flame_columns - 1; ++x) {
      const int pixel = screen.pixel_at(x, y);
      animation.flame_cells[y * flame_columns + x] = static_cast<float>(pixel);
      animation.flame_colours[y * flame_columns + x] = static_cast<std::uint8_t>(pixel & 15);
    }
  }
  // The drop is drawn in the same corner. Flame pixels left there would be read into drop_cells,
  // where draw_drop skips only zeros.
  screen.clear_page();

  // The wax drop: light red with a red streak.
  screen.set_ink(12);
  // Radius 3 is the height; the aspect narrows the width to 3 / 1.5 = 2, so the drop fits 5 x 7
  // cells.
  screen.draw_ellipse(2, 3, 3, {.aspect = 1.5f});
  screen.flood_fill(2, 3);
  screen.set_ink(4);
  // The streak follows the fill, which would otherwise cover it.
  screen.plot(3, 3);
  screen.plot(3, 2);
  screen.plot(2, 1);

  for (int y = 0; y <= drop_rows - 1; ++y) {
    for (int x = 0; x <= drop_columns - 1; ++x) {
      const int pixel = screen.pixel_at(x, y);
      animation.drop_cells[y * drop_columns + x] = static_cast<float>(pixel);
      animation.drop_colours[y * drop_columns + x] = static_cast<std::uint8_t>(pixel & 15);
    }
  }
}

}  // namespace flackershow
