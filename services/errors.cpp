/*
 * Formats a run-time error as one line, without a trailing newline.
 */
#include "services/errors.h"

namespace flackershow {

std::string error_report(const RunError& error) {
  return "Error " + std::to_string(static_cast<int>(error.code)) +
         " at pgm-ctr: " + std::to_string(error.position);
}

}  // namespace flackershow
