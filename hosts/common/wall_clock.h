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

}  // namespace flackershow
