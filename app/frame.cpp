/*
 * Draws the burning candle frame by frame and decides when it sinks, burns out and starts anew.
 * Each frame works on the hidden page: it takes a key, moves the sway, restores the saved blocks,
 * then adds either flame, wick and drop or a step of smoke. DemoState carries everything from one
 * frame to the next, so start_candle must run before the first.
 */
#include "app/frame.h"

#include "app/plotting.h"
#include "app/scene.h"
#include "app/smoke.h"
#include "app/sway.h"

namespace flackershow {

double read_clock(Machine& machine, Animation& animation) {
  double now = machine.console.clock_seconds();
  if (animation.last_clock && now < *animation.last_clock) {
    DemoState& demo = animation.demo;
    // A burn due at 86402, set just before midnight, becomes due at about 2.
    demo.next_burn_time = static_cast<float>(demo.next_burn_time - clock_day_seconds);
  }
  animation.last_clock = now;
  return now;
}

void start_candle(Machine& machine, Animation& animation) {
  DemoState& demo = animation.demo;
  demo.drop_row = 0;
  demo.burn_depth = 0;
  demo.smoke_rise = 0;
  demo.frame_sway.sway_offset = 0;
  // sway_saved_step needs no reset, as sway_advance stores it before using it.
  demo.frame_sway.sway_step = 1;
  demo.frame_sway.sway_hold = 0;
  demo.burn_interval = 5;
  demo.next_burn_time = static_cast<float>(read_clock(machine, animation) + 5);
}

void frame(Machine& machine, Animation& animation, Watcher& watcher) {
  Screen& screen = machine.screen;
  Console& console = machine.console;
  DemoState& demo = animation.demo;
  screen.select_pages(demo.draw_page, 1 - demo.draw_page);
  console.pause_seconds(0.03f);
  // Takes effect only at the next select_pages, so this frame stays hidden until it is complete.
  demo.draw_page = 1 - demo.draw_page;

  demo.key_text = console.poll_key();
  watcher.key_polled(machine, animation);
  if (!demo.key_text.empty()) {
    if (ends_animation(demo.key_text)) {
      screen.clear_page();
      console.end_program();
    }
    demo.burn_interval = 0.5f;
    // Any clock reading above 0 is now past due, so the candle normally sinks in this same frame.
    demo.next_burn_time = 0;
  }

  sway_advance(demo.frame_sway);
  // A copy, so that the advances per row leave the frame's own sway alone.
  demo.row_sway = demo.frame_sway;

  screen.clear_page();
  screen.restore_block(animation.top_block, top_block_x, top_block_y + demo.burn_depth);
  screen.restore_block(animation.base_block, base_block_x, base_block_y);
  // Fills from just under the top block down to the holder at y 250. At depth 175 it starts at 74
  // + 175 = 249, its last row.
  screen.draw_line(304, 74 + demo.burn_depth, 334, 249, 4, Shape::filled_box);

  if (demo.burn_depth == burnt_down) {
    if (demo.burn_depth == demo.drop_row) {
      smoke_step(machine, animation);
      watcher.frame_done(machine, animation);
      return;
    }
    // Keeps putting the next burn off while the drop falls, even after a key has set it to 0. At
    // depth 176 the test for burnt_down would never match again.
    demo.next_burn_time = static_cast<float>(read_clock(machine, animation) + 5);
  }

  draw_flame(machine, animation);
  draw_wick(machine, animation);
  draw_drop(machine, animation);

  demo.drop_row = demo.drop_row + 1;
  // At 207 the drop's first row is at y 271, past draw_drop's limit of 270, so it restarts unseen.
  if (demo.drop_row == 207) demo.drop_row = demo.burn_depth;

  if (read_clock(machine, animation) > demo.next_burn_time) {
    demo.burn_depth = demo.burn_depth + 1;
    demo.next_burn_time = static_cast<float>(read_clock(machine, animation) + demo.burn_interval);
  }
  watcher.frame_done(machine, animation);
}

void frame_loop(Machine& machine, Animation& animation, Watcher& watcher) {
  start_candle(machine, animation);
  for (;;) frame(machine, animation, watcher);
}

}  // namespace flackershow
