// flackershow-record: the program over a virtual clock and scripted keys.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <new>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "process/signal_handlers.h"
#include "process/standard_output.h"
#include "recorder/record_options.h"
#include "recorder/recorder.h"

namespace {

// A standard descriptor that is closed goes to /dev/null, so that no file the
// run opens takes its number and receives what is meant for it.
void open_closed_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
}

int run(int argc, char** argv) {
  using namespace flackershow;
  std::vector<std::string_view> args(argv + 1, argv + argc);
  ParseResult parsed = parse_record_options(args);
  if (std::holds_alternative<HelpRequested>(parsed)) {
    return write_standard_output(record_help(), "flackershow-record", "the help")
               ? record_ok
               : record_run_error;
  }
  if (std::holds_alternative<VersionRequested>(parsed)) {
    const std::string line = std::string("flackershow-record ") + FLACKERSHOW_VERSION + "\n";
    return write_standard_output(line, "flackershow-record", "the version") ? record_ok
                                                                            : record_run_error;
  }
  if (auto* usage = std::get_if<UsageError>(&parsed)) {
    report_usage(stderr, usage->message);
    return record_usage_error;
  }
  return end_with_status(record(std::get<RecordOptions>(parsed), stderr));
}

}  // namespace

int main(int argc, char** argv) {
  open_closed_standard_descriptors();
  // Out of memory before or after the run (the run itself reports its own).
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs(flackershow::out_of_memory_line, stderr);
    return flackershow::record_output_failed;
  }
}
