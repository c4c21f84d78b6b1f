// Text meant for standard output (a help text, a version line), written
// whole and flushed, so that a write error (a full disk, a closed stream) is
// seen, as the core utilities see it: the program says so on standard error
// and ends with a failure status instead of 0.
#pragma once

#include <string_view>

namespace flackershow {

// Writes `text` to standard output and flushes it. On failure writes
// "PROGRAM: cannot write WHAT: REASON" to standard error and returns false.
bool write_standard_output(std::string_view text, std::string_view program, std::string_view what);

}  // namespace flackershow
