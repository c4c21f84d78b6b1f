#include "hosts/common/frame_log.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <ctime>

namespace flackershow {

FrameLog FrameLog::from_environment(const char* host) {
  FrameLog log;
  const char* path = std::getenv("FLACKERSHOW_FRAME_LOG");
  if (!path || !*path) return log;
  log.file_.reset(std::fopen(path, "we"));
  if (!log.file_) {
    std::fprintf(stderr, "flackershow: cannot write the frame log %s; running without it\n", path);
    return log;
  }
  std::setvbuf(log.file_.get(), nullptr, _IOLBF, 0);
  log.note("start", "pid %d host %s", static_cast<int>(getpid()), host);
  return log;
}

bool FrameLog::begin(const char* event) {
  if (!file_) return false;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::fprintf(file_.get(), "%s %lld%09ld", event, static_cast<long long>(now.tv_sec), now.tv_nsec);
  return true;
}

void FrameLog::note(const char* event) {
  if (begin(event)) std::fputc('\n', file_.get());
}

void FrameLog::note(const char* event, const char* format, ...) {
  if (!begin(event)) return;
  std::fputc(' ', file_.get());
  va_list fields;
  va_start(fields, format);
  std::vfprintf(file_.get(), format, fields);
  va_end(fields);
  std::fputc('\n', file_.get());
}

}  // namespace flackershow
