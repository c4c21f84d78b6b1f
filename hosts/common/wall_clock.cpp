/*
 * Turns the local time of day into a tick count and the time left to the next tick, from which the
 * sleep in milliseconds is derived.
 */
#include "hosts/common/wall_clock.h"

#include <cmath>
#include <ctime>

#include "services/host.h"

namespace flackershow {

ClockReading read_wall_clock() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
#ifdef _WIN32
  localtime_s(&local, &now.tv_sec);
#else
  localtime_r(&now.tv_sec, &local);
#endif
  double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
                   static_cast<double>(now.tv_nsec) * 1e-9;
  double ticks = std::floor(seconds * ticks_per_second);
  auto tick = static_cast<std::uint32_t>(ticks) % ticks_per_day;
  // One second after midnight is tick 18; the next boundary, 19 / 18.2065, is about 1.0436 s,
  // which leaves 43.6 ms and a wait of 44.
  double next_boundary = (ticks + 1.0) / ticks_per_second;
  auto until = std::chrono::nanoseconds(
      static_cast<std::int64_t>(std::ceil((next_boundary - seconds) * 1e9)));
  if (until.count() < 0) until = std::chrono::nanoseconds(0);
  return {tick, until};
}

int wait_milliseconds(const ClockReading& reading) {
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(reading.until_next).count();
  return ms < 1 ? 1 : static_cast<int>(ms);
}

}  // namespace flackershow
