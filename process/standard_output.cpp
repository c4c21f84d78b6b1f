/*
 * Sends a text through stdio and flushes it at once, so that an error held back by buffering shows
 * up here and is reported in one line on standard error.
 */
#include "process/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace flackershow {

bool write_standard_output(std::string_view text, std::string_view program, std::string_view what) {
  // Cleared first, so that a stale errno is not given as the reason.
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  if (std::fflush(stdout) == 0 && written && !std::ferror(stdout)) return true;
  const std::string reason = errno != 0 ? std::strerror(errno) : "write error";
  std::fprintf(stderr, "%.*s: cannot write %.*s to standard output: %s\n",
               static_cast<int>(program.size()), program.data(), static_cast<int>(what.size()),
               what.data(), reason.c_str());
  std::clearerr(stdout);
  return false;
}

}  // namespace flackershow
