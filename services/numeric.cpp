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
  if (value > -32768.0 && value < 32767.0) {
    return static_cast<std::uint8_t>(to_int16(machine, value) & 15);
  }
  // No colour value is an error: the rounded value's low four bits, taken
  // modulo 16 so that values beyond any integer type work too; a value that
  // is not a number at all is colour 0.
  if (!std::isfinite(value)) return 0;
  double low = std::fmod(std::nearbyint(value), 16.0);
  if (low < 0) low += 16.0;
  return static_cast<std::uint8_t>(low);
}

double real_divide(MachineState& machine, double a, double b) {
  machine.count();
  if (b == 0.0) machine.fail(ErrorCode::division_by_zero);
  return a / b;
}

}  // namespace flackershow
