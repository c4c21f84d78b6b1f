// Turning the program's reals into the integers operations take.
#pragma once

#include <cstdint>

namespace flackershow {

struct MachineState;

// Rounds to nearest, ties to even. Error 6 when the result lies outside
// -32768..32767 or the value is not finite.
int to_int16(const MachineState& machine, double value);

// Of a colour only the low four bits of its rounded value count; no value is
// an error (one that is not finite is 0).
std::uint8_t to_colour(const MachineState& machine, double value);

// a / b of two reals, an operation of its own; error 11 when b is 0.
double real_divide(MachineState& machine, double a, double b);

}  // namespace flackershow
