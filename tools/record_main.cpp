// flackershow-record: the program over a virtual clock and scripted keys.
#include <cstdio>
#include <string_view>
#include <variant>
#include <vector>

#include "tools/record_options.h"
#include "tools/recorder.h"

int main(int argc, char** argv) {
  using namespace flackershow;
  std::vector<std::string_view> args(argv + 1, argv + argc);
  // Looked for among all arguments before any parsing, so --version wins over --help and usage
  // errors, even where it stands as another option's value.
  for (std::string_view arg : args) {
    if (arg == "--version") {
      std::printf("flackershow-record %s\n", FLACKERSHOW_VERSION);
      return record_ok;
    }
  }
  ParseResult parsed = parse_record_options(args);
  if (std::holds_alternative<HelpRequested>(parsed)) {
    std::fputs(record_usage, stdout);
    return record_ok;
  }
  if (auto* usage = std::get_if<UsageError>(&parsed)) {
    std::fprintf(stderr, "flackershow-record: %s\n(try --help)\n", usage->message.c_str());
    return record_usage_error;
  }
  // parse_record_options returns help, a usage error or options, so after the two checks above
  // std::get finds the options.
  return record(std::get<RecordOptions>(parsed), stderr);
}
