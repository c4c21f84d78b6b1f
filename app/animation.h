// The animation's whole state: the sprite tables, the saved blocks and the
// frame loop's DemoState. One object, passed by reference; all zeros at start.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "services/console.h"
#include "services/screen.h"

namespace flackershow {

// The side-to-side motion of flame and smoke rows.
struct SwayState {
  float sway_offset = 0;
  float sway_step = 0;
  float sway_saved_step = 0;
  float sway_hold = 0;
  bool operator==(const SwayState&) const = default;
};

struct DemoState {
  float draw_page = 0;
  float burn_depth = 0;
  float burn_interval = 0;
  float next_burn_time = 0;
  float drop_row = 0;
  float drop_shift = 0;
  float smoke_rise = 0;
  SwayState frame_sway;
  SwayState row_sway;
  KeyText key_text;
};

// The program's half-arc constants, a little short of pi and 2 pi.
inline constexpr float half_arc_start = 3.141f;
inline constexpr float half_arc_end = 6.282f;

inline constexpr int flame_columns = 15;
inline constexpr int flame_rows = 23;
inline constexpr int drop_columns = 5;
inline constexpr int drop_rows = 7;

struct Animation {
  std::array<float, flame_columns * flame_rows> flame_cells{};
  std::array<float, drop_columns * drop_rows> drop_cells{};
  // The same tables as the colour indices the screen takes, made with them:
  // the frames draw from these, as the tables never change after the set-up.
  std::array<std::uint8_t, flame_columns * flame_rows> flame_colours{};
  std::array<std::uint8_t, drop_columns * drop_rows> drop_colours{};
  SavedBlock top_block{33, 7};
  SavedBlock base_block{230, 100};
  DemoState demo;
  // The previous reading of clock_seconds, to notice midnight.
  std::optional<double> last_clock;
};

}  // namespace flackershow
