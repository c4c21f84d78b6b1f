/*
 * Draws the smoke as 30 swaying dots, one per row, that climb two rows a frame, and hands over to
 * start_candle at the end.
 */
#include "app/smoke.h"

#include "app/frame.h"
#include "app/sway.h"

namespace flackershow {

void smoke_step(Machine& machine, Animation& animation) {
  DemoState& demo = animation.demo;
  for (int i = 0; i <= 29; ++i) {
    const float y = i + 241 - demo.smoke_rise;
    if (y < 242 && y > -1) machine.screen.plot(318 + demo.row_sway.sway_offset, y, 7);
    sway_advance(demo.row_sway);
  }
  demo.smoke_rise = demo.smoke_rise + 2;
  // Counting from 0 in twos meets 276 exactly, after 138 frames; an odd start or step could miss
  // it.
  if (demo.smoke_rise == 276) {
    machine.console.pause_seconds(1);
    start_candle(machine, animation);
  }
}

}  // namespace flackershow
