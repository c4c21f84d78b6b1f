#include "app/frame.h"

#include "app/plotting.h"
#include "app/scene.h"
#include "app/smoke.h"
#include "app/sway.h"

namespace flackershow {
namespace {

constexpr std::uint8_t esc = 27;

}  // namespace

double read_clock(Machine& machine, Program& program) {
  double now = machine.console.clock_seconds();
  if (program.last_clock && now < *program.last_clock) {
    DemoState& demo = program.demo;
    demo.next_burn_time = static_cast<float>(demo.next_burn_time - clock_day_seconds);
  }
  program.last_clock = now;
  return now;
}

void start_candle(Machine& machine, Program& program) {
  DemoState& demo = program.demo;
  demo.drop_row = 0;
  demo.burn_depth = 0;
  demo.smoke_rise = 0;
  demo.frame_sway.sway_offset = 0;
  demo.frame_sway.sway_step = 1;
  demo.frame_sway.sway_hold = 0;
  demo.burn_interval = 5;
  demo.next_burn_time = static_cast<float>(read_clock(machine, program) + 5);
}

void frame(Machine& machine, Program& program, Watcher& watcher) {
  Screen& screen = machine.screen;
  Console& console = machine.console;
  DemoState& demo = program.demo;
  screen.select_pages(demo.draw_page, 1 - demo.draw_page);
  console.pause_seconds(0.03f);
  demo.draw_page = 1 - demo.draw_page;

  demo.key_text = console.poll_key();
  watcher.key_polled(machine, program);
  if (!demo.key_text.empty()) {
    if (demo.key_text.is(esc)) {
      screen.clear_page();
      console.end_program();
    }
    demo.burn_interval = 0.5f;
    demo.next_burn_time = 0;
  }

  sway_advance(demo.frame_sway);
  demo.row_sway = demo.frame_sway;

  screen.clear_page();
  screen.restore_block(program.top_block, top_block_x, top_block_y + demo.burn_depth);
  screen.restore_block(program.base_block, base_block_x, base_block_y);
  screen.draw_line(304, 74 + demo.burn_depth, 334, 249, 4, Shape::filled_box);

  if (demo.burn_depth == burnt_down) {
    if (demo.burn_depth == demo.drop_row) {
      smoke_step(machine, program);
      watcher.frame_done(machine, program);
      return;
    }
    demo.next_burn_time = static_cast<float>(read_clock(machine, program) + 5);
  }

  draw_flame(machine, program);
  draw_wick(machine, program);
  draw_drop(machine, program);

  demo.drop_row = demo.drop_row + 1;
  if (demo.drop_row == 207) demo.drop_row = demo.burn_depth;

  if (read_clock(machine, program) > demo.next_burn_time) {
    demo.burn_depth = demo.burn_depth + 1;
    demo.next_burn_time = static_cast<float>(read_clock(machine, program) + demo.burn_interval);
  }
  watcher.frame_done(machine, program);
}

void frame_loop(Machine& machine, Program& program, Watcher& watcher) {
  start_candle(machine, program);
  for (;;) frame(machine, program, watcher);
}

}  // namespace flackershow
