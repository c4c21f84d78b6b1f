// flackershow-record's command line from arbitrary words: parsing returns
// options, help or a usage message, never throws, and options it returns are
// sound; the key plan of any script it accepts ends, and escaping any text
// leaves no control character.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "recorder/record_options.h"
#include "utf8/printable.h"

namespace {

void check(const flackershow::RecordOptions& options) {
  using namespace flackershow;
  if (options.keys.empty() || options.start_tick >= ticks_per_day) std::abort();
  if (!std::is_sorted(options.keys.begin(), options.keys.end(),
                      [](const ScriptedKey& a, const ScriptedKey& b) { return a.tick < b.tick; })) {
    std::abort();
  }
  for (const ScriptedKey& key : options.keys) {
    if (key.tick > max_tick_or_frame) std::abort();
  }
  for (const FrameRange& r : options.frames) {
    if (r.first < 1 || r.last < r.first || r.last > max_tick_or_frame) std::abort();
    if (options.until && r.last > *options.until) std::abort();
  }
  if (options.until && (*options.until < 1 || *options.until > max_tick_or_frame)) std::abort();
  if (auto usage = never_ending(options); usage && usage->message.empty()) std::abort();
}

}  // namespace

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
    check(*options);
  } else if (auto* usage = std::get_if<UsageError>(&result)) {
    if (usage->message.empty()) std::abort();
    for (unsigned char c : printable(usage->message)) {
      if (c < 0x20 || c == 0x7F) std::abort();
    }
  }
  return 0;
}
