#include "app/plotting.h"

#include "app/sway.h"

namespace flackershow {

void draw_flame(Machine& machine, Program& program) {
  DemoState& demo = program.demo;
  for (int v = 0; v <= flame_rows - 1; ++v) {
    const float y = v + 44 + demo.burn_depth;
    for (int u = 0; u <= flame_columns - 1; ++u) {
      machine.screen.plot(u + 311 + demo.row_sway.sway_offset, y,
                          program.flame_cells[v * flame_columns + u]);
    }
    sway_advance(demo.row_sway);
  }
}

void draw_wick(Machine& machine, Program& program) {
  const float burn_depth = program.demo.burn_depth;
  machine.screen.draw_line(319, 66 + burn_depth, 319, 62 + burn_depth, 7);
}

void draw_drop(Machine& machine, Program& program) {
  DemoState& demo = program.demo;
  demo.drop_shift = 0;
  for (int v = 0; v <= drop_rows - 1; ++v) {
    const float y = v + 64 + demo.drop_row;
    if (y > 248) demo.drop_shift = 1;
    for (int u = 0; u <= drop_columns - 1; ++u) {
      const float cell = program.drop_cells[v * drop_columns + u];
      if (cell != 0 && y > demo.burn_depth + 69 && y < 270) {
        machine.screen.plot(u + 324 + demo.drop_shift, y, cell);
      }
    }
  }
}

}  // namespace flackershow
