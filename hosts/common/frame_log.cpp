/*
 * Writes timestamped event lines to the file an environment variable names. Each note goes through
 * begin, which writes the event and time, then any fields, then end, which finishes the line. With
 * no open file, begin returns false and nothing is written.
 */
#include "hosts/common/frame_log.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <ctime>

#include "utf8/printable.h"

namespace flackershow {

FrameLog FrameLog::from_environment(const char* host) {
  FrameLog log;
  const char* path = std::getenv("FLACKERSHOW_FRAME_LOG");
  if (!path || !*path) return log;
#ifdef _WIN32
  // Windows' C library knows no close-on-exec mode and no line buffering
  // (and would end lines in CR LF in text mode):
  // each note is flushed instead.
  log.file_.reset(std::fopen(path, "wb"));
#else
  log.file_.reset(std::fopen(path, "we"));
#endif
  if (!log.file_) {
    std::fprintf(stderr, "flackershow: cannot write the frame log %s; running without it\n",
                 printable(path).c_str());
    return log;
  }
#ifndef _WIN32
  // The buffering mode has to be set before the first output, here the start line.
  std::setvbuf(log.file_.get(), nullptr, _IOLBF, 0);
#endif
  log.note("start", "pid %d host %s", static_cast<int>(getpid()), host);
  return log;
}

bool FrameLog::begin(const char* event) {
  if (!file_) return false;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // Nanoseconds are zero-padded to nine digits so both numbers read as one: 5 s and 42 ns give
  // 5000000042.
  std::fprintf(file_.get(), "%s %lld%09ld", event, static_cast<long long>(now.tv_sec), now.tv_nsec);
  return true;
}

// Call only after begin returned true, as file_ is not checked here.
void FrameLog::end() {
  std::fputc('\n', file_.get());
#ifdef _WIN32
  std::fflush(file_.get());
#endif
}

void FrameLog::note(const char* event) {
  if (begin(event)) end();
}

void FrameLog::note(const char* event, const char* format, ...) {
  if (!begin(event)) return;
  std::fputc(' ', file_.get());
  va_list fields;
  va_start(fields, format);
  std::vfprintf(file_.get(), format, fields);
  va_end(fields);
  end();
}

}  // namespace flackershow
