// The frame log the tests and benchmarks read: when FLACKERSHOW_FRAME_LOG
// names a file, a host writes one line per event to it, line-buffered so that
// it can be read while the run goes on:
//   EVENT NANOSECONDS [FIELD VALUE]...
// NANOSECONDS is the wall clock (CLOCK_REALTIME). Events: "start" (fields: pid,
// host), "text" and "page" (a text screen or page presented; a host may add
// what it cost, e.g. "bytes 312"), and host-specific ones such as the
// terminal's "mode".
#pragma once

#include <cstdio>
#include <memory>

namespace flackershow {

class FrameLog {
 public:
  // The log FLACKERSHOW_FRAME_LOG names, with its "start" line written; no log
  // when the variable is unset or empty. A file that cannot be opened is
  // reported once on standard error, and the run goes on without it.
  static FrameLog from_environment(const char* host);

  explicit operator bool() const { return file_ != nullptr; }

  // One line: the event, the time, then the fields as printf formats them.
  void note(const char* event);
  [[gnu::format(printf, 3, 4)]] void note(const char* event, const char* format, ...);

 private:
  bool begin(const char* event);
  void end();

  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::unique_ptr<std::FILE, Closer> file_;
};

}  // namespace flackershow
