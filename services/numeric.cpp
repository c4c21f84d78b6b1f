#include "services/numeric.h"

#include <cmath>

#include "services/machine.h"

namespace flackershow {

int to_int16(const MachineState& machine, double value) {
  // Adding and taking away 1.5 * 2^52 rounds to nearest, ties to even, for any
  // |value| below 2^51; the first test keeps NaN and far values out.
  constexpr double shifter = 6755399441055744.0;
  if (!(value > -65536.0 && value < 65536.0)) machine.fail(ErrorCode::overflow);
  const double rounded = (value + shifter) - shifter;
  if (rounded < -32768.0 || rounded > 32767.0) machine.fail(ErrorCode::overflow);
  return static_cast<int>(rounded);
}

std::uint8_t to_colour(const MachineState& machine, double value) {
  return static_cast<std::uint8_t>(to_int16(machine, value) & 15);
}

double real_divide(const MachineState& machine, double a, double b) {
  if (b == 0.0) machine.fail(ErrorCode::division_by_zero);
  return a / b;
}

}  // namespace flackershow
