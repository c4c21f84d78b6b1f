#include "app/plotting.h"

#include <optional>
#include <span>

#include "app/sway.h"

namespace flackershow {
namespace {

// The value as an int when it is a whole number no further from 0 than
// 65536: then the sums of it and a sprite's small offsets are exact in float,
// and every one of them is the whole number the screen would round it to.
std::optional<int> whole_number(float value) {
  if (!(value >= -65536.0f && value <= 65536.0f)) return std::nullopt;
  const int whole = static_cast<int>(value);
  if (static_cast<float>(whole) != value) return std::nullopt;
  return whole;
}

}  // namespace

void draw_flame(Machine& machine, Animation& animation) {
  DemoState& demo = animation.demo;
  for (int v = 0; v <= flame_rows - 1; ++v) {
    const float y = v + 44 + demo.burn_depth;
    const std::optional<int> sway = whole_number(demo.row_sway.sway_offset);
    const std::optional<int> row_y = whole_number(y);
    if (sway && row_y) {
      // Pixel u of the row lies at the whole number u + 311 + sway_offset.
      machine.screen.plot_row(
          311 + *sway, *row_y,
          std::span(animation.flame_colours).subspan(v * flame_columns, flame_columns));
    } else {
      for (int u = 0; u <= flame_columns - 1; ++u) {
        machine.screen.plot(u + 311 + demo.row_sway.sway_offset, y,
                            animation.flame_cells[v * flame_columns + u]);
      }
    }
    sway_advance(demo.row_sway);
  }
}

void draw_wick(Machine& machine, Animation& animation) {
  const float burn_depth = animation.demo.burn_depth;
  machine.screen.draw_line(319, 66 + burn_depth, 319, 62 + burn_depth, 7);
}

void draw_drop(Machine& machine, Animation& animation) {
  DemoState& demo = animation.demo;
  demo.drop_shift = 0;
  for (int v = 0; v <= drop_rows - 1; ++v) {
    const float y = v + 64 + demo.drop_row;
    if (y > 248) demo.drop_shift = 1;
    if (!(y > demo.burn_depth + 69 && y < 270)) continue;
    const std::optional<int> shift = whole_number(demo.drop_shift);
    const std::optional<int> row_y = whole_number(y);
    if (shift && row_y) {
      // The cells that are not 0, at the whole numbers u + 324 + drop_shift.
      machine.screen.plot_row(
          324 + *shift, *row_y,
          std::span(animation.drop_colours).subspan(v * drop_columns, drop_columns), true);
    } else {
      for (int u = 0; u <= drop_columns - 1; ++u) {
        const float cell = animation.drop_cells[v * drop_columns + u];
        if (cell != 0) machine.screen.plot(u + 324 + demo.drop_shift, y, cell);
      }
    }
  }
}

}  // namespace flackershow
