// flackershow-record's command line from arbitrary words: parsing returns
// options, help or a usage message, and options it returns are sound.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tools/record_options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace flackershow;
  // Words separated by NUL bytes, as argv would hold them.
  std::vector<std::string> words(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      words.emplace_back();
    } else {
      words.back() += static_cast<char>(data[i]);
    }
  }
  std::vector<std::string_view> args(words.begin(), words.end());
  ParseResult result = parse_record_options(args);
  if (auto* options = std::get_if<RecordOptions>(&result)) {
    if (options->keys.empty() || options->start_tick >= ticks_per_day) std::abort();
    for (const FrameRange& r : options->frames) {
      if (r.first < 1 || r.last < r.first) std::abort();
    }
    if (options->until && *options->until < 1) std::abort();
  } else if (auto* usage = std::get_if<UsageError>(&result)) {
    if (usage->message.empty()) std::abort();
  }
  return 0;
}
