// The PC clock on a real machine: ticks since local midnight at
// 18.20648193359375 a second, from the local time of day.
#pragma once

#include <chrono>
#include <cstdint>

namespace flackershow {

struct ClockReading {
  std::uint32_t tick;  // 0 .. ticks_per_day - 1
  // Time left until the tick count next changes.
  std::chrono::nanoseconds until_next;
};

// Reads the local time of day now.
ClockReading read_wall_clock();

// Milliseconds to sleep before the tick count changes, rounded up so that a
// wake-up lands on or just after the boundary (at least 1).
int wait_milliseconds(const ClockReading& reading);

// Returns once the tick count is no longer `seen` (at once if it has changed
// already): until the next tick boundary, `wait(ms)` sleeps on a host's events
// for at most `ms` milliseconds and handles them, as often as they wake it.
template <typename Wait>
void wait_past_tick(std::uint32_t seen, Wait&& wait) {
  const ClockReading now = read_wall_clock();
  if (now.tick != seen) return;
  const auto deadline = std::chrono::steady_clock::now() + now.until_next;
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    wait(static_cast<int>(left.count()));
  }
}

}  // namespace flackershow
