// Run-time errors: their numbers and the one-line report. A RunError unwinds
// to the executable's main as an exception.
#pragma once

#include <cstdint>
#include <string>

namespace flackershow {

enum class ErrorCode : int {
  argument_out_of_range = 5,
  overflow = 6,
  division_by_zero = 11,
  out_of_text_space = 14,
};

// A run-time error: its number and the position of the failing operation
// (the count of machine operations performed, the failing one included).
struct RunError {
  ErrorCode code;
  std::uint64_t position;
};

// The one-line report, e.g. "Error 5 at pgm-ctr: 1234".
std::string error_report(const RunError& error);

}  // namespace flackershow
