// The command line of flackershow-record, parsed into what to run and what to
// write. Parsing never exits; a bad option yields a message for status 2.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "hosts/headless/headless_host.h"

namespace flackershow {

struct FrameRange {
  std::uint64_t first, last;  // both included, first >= 1
};

struct RecordOptions {
  std::uint32_t start_tick = 0;
  std::vector<ScriptedKey> keys;
  std::vector<FrameRange> frames;  // empty: no pictures
  std::optional<std::uint64_t> until;
  std::string trace_path, title_path, gif_path;
  std::string out_dir = ".";

  bool selected(std::uint64_t frame) const;
  // The frame after which the run stops, if any.
  std::optional<std::uint64_t> last_frame() const;
};

struct HelpRequested {};
struct UsageError {
  std::string message;
};

using ParseResult = std::variant<RecordOptions, HelpRequested, UsageError>;

ParseResult parse_record_options(std::span<const std::string_view> args);

// "HH:MM:SS[.fff]" as seconds since midnight.
std::optional<double> parse_time_of_day(std::string_view text);
// "1,5,100-120".
std::optional<std::vector<FrameRange>> parse_frame_list(std::string_view text);
// "a", "#", "space", "f1", "pgdn", ...
std::optional<KeyPress> parse_key(std::string_view text);

extern const char* const record_usage;

}  // namespace flackershow
