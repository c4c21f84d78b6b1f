// The frame loop and its burn clock: every frame draws the hidden page while
// the other one is shown, then shows it in the next frame.
#pragma once

#include "app/animation.h"
#include "app/watcher.h"
#include "services/machine.h"

namespace flackershow {

// The candle burns down to this depth, and the drop must be there too before
// the smoke starts.
inline constexpr float burnt_down = 175;

// One day of the PC clock in seconds: 1,573,040 ticks.
inline constexpr double clock_day_seconds = 86399.99785447292;

// The key, as a poll returns it, that ends the frame loop: Esc. Any other key
// makes the candle burn faster.
inline bool ends_animation(const KeyText& key) { return key.is(27); }

// Reads clock_seconds. When the reading is smaller than the previous one,
// midnight has passed, and next_burn_time moves back by a day so that the
// burn clock goes on.
double read_clock(Machine& machine, Animation& animation);

// Sets DemoState for a new candle at full height.
void start_candle(Machine& machine, Animation& animation);

// One pass of the loop: show the page drawn last, wait for the tick, take a
// key, draw the hidden page.
void frame(Machine& machine, Animation& animation, Watcher& watcher);

// Starts the first candle and runs frames until Esc; never returns normally.
[[noreturn]] void frame_loop(Machine& machine, Animation& animation, Watcher& watcher);

}  // namespace flackershow
