#include "app/scene.h"

namespace flackershow {

void draw_scene(Machine& machine, Animation& animation) {
  Screen& screen = machine.screen;

  // The candle's top: red band, light red rim with two lips, the wick stub.
  screen.draw_line(304, 72, 334, 73, 4, Shape::box);
  screen.set_ink(12);
  screen.draw_line(304, 69, 310, 69);
  screen.draw_line(328, 69, 334, 69);
  screen.draw_line(303, 70, 335, 71, {}, Shape::box);
  screen.draw_line(319, 69, 319, 67, 8);

  // The collar the candle stands in, with its light stripe.
  screen.draw_line(302, 250, 336, 269, 8, Shape::filled_box);
  screen.draw_line(328, 250, 332, 269, 7, Shape::filled_box);

  // The foot: a yellow trapezoid with brown grooves.
  screen.set_ink(14);
  screen.draw_line(285, 349, 353, 349);
  screen.draw_line(285, 349, 300, 320);
  screen.draw_line(353, 349, 338, 320);
  screen.draw_line(300, 320, 338, 320);
  screen.flood_fill(319, 340);
  for (int i = 0; i <= 6; ++i) {
    screen.draw_line(304 + 5 * i, 325, 295 + 8 * i, 345, 6);
  }

  // The plate: a flat arc under a straight top edge, filled brown.
  screen.set_ink(6);
  screen.draw_ellipse(319, 247, 100, {.arc = Arc{3.4f, 5.95f}});
  screen.draw_line(224, 270, 414, 270);
  screen.flood_fill(319, 310);

  // The ring at the plate's left end, with a light band in it.
  screen.set_ink(8);
  screen.draw_ellipse(205, 272, 20);
  screen.draw_ellipse(205, 272, 13);
  screen.flood_fill(221, 272);
  screen.set_ink(7);
  screen.draw_ellipse(205, 272, 18);
  screen.draw_ellipse(205, 272, 15);
  screen.flood_fill(221, 272);

  // The scalloped band across the plate.
  screen.set_ink(14);
  for (int i = 0; i <= 11; ++i) {
    screen.draw_ellipse(236 + 15 * i, 278, 7, {.arc = Arc{half_arc_start, half_arc_end}});
  }

  screen.save_block(303, 67, 335, 73, animation.top_block);
  screen.save_block(185, 250, 414, 349, animation.base_block);
}

}  // namespace flackershow
