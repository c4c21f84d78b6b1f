// The usage message for what a command line has left over once its options
// are parsed (CLI11's remaining()), shared by the executables' entries.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "utf8/printable.h"

namespace flackershow {

// "unknown option '-x'" or "unknown argument 'x'" for the first word left
// over, echoed printably; none when nothing is left.
inline std::optional<std::string> leftover_word(const std::vector<std::string>& left) {
  if (left.empty()) return std::nullopt;
  const std::string& first = left.front();
  return std::string(first.starts_with("-") ? "unknown option '" : "unknown argument '") +
         printable(first) + "'";
}

}  // namespace flackershow
