// The command line of flackershow-record, parsed into what to run and what to
// write. Parsing never exits and never touches a file; a bad option yields a
// message for status 2.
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

// The largest tick and frame number a command line may give: the virtual
// clock and the frame count stay far from wrapping (a frame lasts at most 19
// ticks), and tick counts stay exact as doubles. 10^14 ticks are 174,000 years.
inline constexpr std::uint64_t max_tick_or_frame = 100'000'000'000'000;

struct RecordOptions {
  std::uint32_t start_tick = 0;
  // Sorted by tick; keys of one tick in the order given.
  std::vector<ScriptedKey> keys;
  std::vector<FrameRange> frames;  // empty: no pictures
  std::optional<std::uint64_t> until;
  std::string trace_path, title_path, gif_path;
  std::string out_dir = ".";
  std::string video_path, title_png_path;
  std::optional<int> video_height;  // default 960
  bool aspect = false;              // pictures at 1280 x 960
  bool with_title = false;          // the GIF and the video start with the title page
  bool quiet = false;               // no progress line

  bool selected(std::uint64_t frame) const;
  // The frame after which the run stops, if any.
  std::optional<std::uint64_t> last_frame() const;
};

struct HelpRequested {};
struct VersionRequested {};
struct UsageError {
  std::string message;
};

using ParseResult = std::variant<RecordOptions, HelpRequested, VersionRequested, UsageError>;

// `args` without the program's name. What needs the file system or the key
// script's run (two outputs on one file, a run that never ends) is checked
// by record().
ParseResult parse_record_options(std::span<const std::string_view> args);

// "HH:MM:SS[.fff]" as seconds since midnight.
std::optional<double> parse_time_of_day(std::string_view text);
// "1,5,100-120". A number too large for 64 bits reads as the largest one.
std::optional<std::vector<FrameRange>> parse_frame_list(std::string_view text);
// "a", "#", "space", "f1", "pgdn", ...
std::optional<KeyPress> parse_key(std::string_view text);

// The usage error of a run that no key of `options` can end (no Esc that
// the animation reads, no last frame), if it is one.
std::optional<UsageError> never_ending(const RecordOptions& options);

// The --help text, from the parser's own options.
std::string record_help();
// Every option name the parser knows ("--start", "-h", ...).
std::vector<std::string> record_option_names();

}  // namespace flackershow
