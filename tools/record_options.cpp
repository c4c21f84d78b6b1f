/*
 * Turns the recorder's command line into options, a request for help or a usage error.
 * parse_record_options walks the arguments once from left to right and hands times, keys and frame
 * lists to small parsers, which return an empty optional for text they refuse; the first bad
 * argument ends the walk. The default key and the check that the run can end come after the walk,
 * because they depend on everything that was given.
 */
#include "tools/record_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "hosts/common/pc_keys.h"

namespace flackershow {

// Has to be kept in step by hand with the option names and defaults in parse_record_options and
// the key names in parse_key.
const char* const record_usage =
    "usage: flackershow-record [--start HH:MM:SS[.fff]] [--key TICK:KEY]... [--frames LIST]\n"
    "                          [--until N] [--trace FILE] [--title FILE] [--gif FILE] [--out DIR]\n"
    "\n"
    "Runs flackershow over a virtual clock and a scripted keyboard, as fast as it can,\n"
    "and writes what the screen shows.\n"
    "\n"
    "  --start HH:MM:SS[.fff]  local time of day the clock starts at (default 12:00:00)\n"
    "  --key TICK:KEY          type KEY when the clock has moved TICK ticks (repeatable;\n"
    "                          default: one space at tick 0). KEY is a printable character\n"
    "                          or one of space esc enter tab backspace f1..f12 up down left\n"
    "                          right home end pgup pgdn ins del\n"
    "  --frames LIST           frames to write as DIR/frame-NNNNNN.png, e.g. 1,5,100-120\n"
    "  --until N               stop after frame N (default: the last of --frames, else Esc)\n"
    "  --trace FILE            CSV of the animation's state after every frame\n"
    "  --title FILE            the title page as 25 lines of 80 characters\n"
    "  --gif FILE              the selected frames (or all) as an animated GIF\n"
    "  --out DIR               where the PNG frames go (default: the current folder)\n"
    "\n"
    "Exit status: 0 done, 1 run-time error of the program, 2 usage error,\n"
    "3 the title page waits for a key the script does not type, 4 an output could not be "
    "written.\n";

namespace {

// The whole text must be the number: from_chars stops at the x of "12x", so `end` falls short and
// the text is refused. A value too large for T is an error too, not wrapped.
template <typename T>
std::optional<T> parse_number(std::string_view text) {
  T value{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return {};
  return value;
}

bool all_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::optional<double> parse_time_of_day(std::string_view text) {
  std::string_view fraction;
  if (auto dot = text.find('.'); dot != std::string_view::npos) {
    fraction = text.substr(dot + 1);
    text = text.substr(0, dot);
    // At most nine digits, which always fit the 64-bit integer they are parsed into below.
    if (fraction.empty() || fraction.size() > 9 || !all_digits(fraction)) return {};
  }
  if (text.size() != 8 || text[2] != ':' || text[5] != ':') return {};
  std::string_view hh = text.substr(0, 2), mm = text.substr(3, 2), ss = text.substr(6, 2);
  // The digit check keeps out signs: parse_number<int> alone would accept "-1" as an hour. It also
  // makes the unchecked dereferences on the next line valid, as two digits always fit an int.
  if (!all_digits(hh) || !all_digits(mm) || !all_digits(ss)) return {};
  int h = *parse_number<int>(hh), m = *parse_number<int>(mm), s = *parse_number<int>(ss);
  if (h > 23 || m > 59 || s > 59) return {};
  double seconds = h * 3600.0 + m * 60.0 + s;
  if (!fraction.empty()) {
    // Dividing by the power of ten for the digit count keeps leading zeros significant: ".050" is
    // 50 / 1000 = 0.05, ".5" is 5 / 10.
    seconds += static_cast<double>(*parse_number<std::uint64_t>(fraction)) /
               std::pow(10.0, static_cast<double>(fraction.size()));
  }
  return seconds;
}

// "1,5,100-120" gives {1,1}, {5,5}, {100,120}. Ranges may overlap and come in any order. An empty
// text or a stray comma leaves an empty item, which all_digits refuses, as it does the second half
// of "1-2-3".
std::optional<std::vector<FrameRange>> parse_frame_list(std::string_view text) {
  std::vector<FrameRange> ranges;
  while (true) {
    auto comma = text.find(',');
    std::string_view item = text.substr(0, comma);
    auto dash = item.find('-');
    std::string_view a = item.substr(0, dash);
    std::string_view b = dash == std::string_view::npos ? a : item.substr(dash + 1);
    if (!all_digits(a) || !all_digits(b)) return {};
    auto first = parse_number<std::uint64_t>(a), last = parse_number<std::uint64_t>(b);
    if (!first || !last || *first < 1 || *last < *first) return {};
    ranges.push_back({*first, *last});
    if (comma == std::string_view::npos) break;
    text = text.substr(comma + 1);
  }
  return ranges;
}

std::optional<KeyPress> parse_key(std::string_view text) {
  if (text.size() == 1) return press_for_character(text[0]);
  static constexpr std::string_view names[] = {
      "space", "esc",  "enter", "tab",  "backspace", "f1",   "f2",   "f3",  "f4",
      "f5",    "f6",   "f7",    "f8",   "f9",        "f10",  "f11",  "f12", "up",
      "down",  "left", "right", "home", "end",       "pgup", "pgdn", "ins", "del"};
  // Names outside the list are refused before the key table is asked. Each name in the list must
  // exist in that table, since the lookup below is dereferenced unchecked.
  if (std::find(std::begin(names), std::end(names), text) == std::end(names)) return {};
  return press(*find_pc_key(text));
}

bool RecordOptions::selected(std::uint64_t frame) const {
  return std::any_of(frames.begin(), frames.end(),
                     [&](const FrameRange& r) { return frame >= r.first && frame <= r.last; });
}

// `until` wins even when it lies before the last selected frame. Otherwise the largest range end
// counts, as the list need not be sorted: "100-120,5" gives 120. Empty means that no frame number
// ends the run.
std::optional<std::uint64_t> RecordOptions::last_frame() const {
  if (until) return until;
  if (frames.empty()) return {};
  std::uint64_t last = 0;
  for (const FrameRange& r : frames) last = std::max(last, r.last);
  return last;
}

ParseResult parse_record_options(std::span<const std::string_view> args) {
  RecordOptions options;
  double start_seconds = 12 * 3600.0;
  std::vector<std::string_view> seen;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    // Help counts only where an option is expected: in "--gif --help" it is the file name, and an
    // error further left is reported first.
    if (arg == "--help" || arg == "-h") return HelpRequested{};
    std::string_view name = arg, value;
    bool has_value = false;
    // Splits at the first '=', so "--gif=a=b" names the file "a=b".
    if (auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      has_value = true;
    }
    static constexpr std::string_view known[] = {"--start", "--key",   "--frames", "--until",
                                                 "--trace", "--title", "--gif",    "--out"};
    if (std::find(std::begin(known), std::end(known), name) == std::end(known)) {
      return UsageError{"unknown option '" + std::string(arg) + "'"};
    }
    if (!has_value) {
      if (i + 1 >= args.size()) return UsageError{std::string(name) + " needs a value"};
      value = args[++i];
    }
    if (name != "--key") {
      if (std::find(seen.begin(), seen.end(), name) != seen.end()) {
        return UsageError{std::string(name) + " given more than once"};
      }
      seen.push_back(name);
    }
    const std::string quoted = "'" + std::string(value) + "'";
    if (name == "--start") {
      auto seconds = parse_time_of_day(value);
      if (!seconds) return UsageError{"--start " + quoted + ": expected HH:MM:SS[.fff]"};
      start_seconds = *seconds;
    } else if (name == "--key") {
      // The first colon separates, so "0::" types a colon at tick 0.
      auto colon = value.find(':');
      if (colon == std::string_view::npos) {
        return UsageError{"--key " + quoted + ": expected TICK:KEY"};
      }
      auto tick = all_digits(value.substr(0, colon))
                      ? parse_number<std::uint64_t>(value.substr(0, colon))
                      : std::nullopt;
      if (!tick) return UsageError{"--key " + quoted + ": TICK must be a whole number"};
      std::string_view key_text = value.substr(colon + 1);
      auto key = parse_key(key_text);
      if (!key) {
        return UsageError{"--key " + quoted + ": KEY '" + std::string(key_text) +
                          "' not understood"};
      }
      options.keys.push_back({*tick, *key});
    } else if (name == "--frames") {
      auto frames = parse_frame_list(value);
      if (!frames) return UsageError{"--frames " + quoted + ": expected a list like 1,5,100-120"};
      options.frames = std::move(*frames);
    } else if (name == "--until") {
      auto n = all_digits(value) ? parse_number<std::uint64_t>(value) : std::nullopt;
      if (!n || *n < 1) return UsageError{"--until " + quoted + ": expected a frame number >= 1"};
      // An empty value gets this message only for the path options; the branches above have their
      // own. The test must stay ahead of the path branches.
      options.until = *n;
    } else if (value.empty()) {
      return UsageError{std::string(name) + " needs a non-empty path"};
    } else if (name == "--trace") {
      options.trace_path = value;
    } else if (name == "--title") {
      options.title_path = value;
    } else if (name == "--gif") {
      options.gif_path = value;
    } else {
      // Only --out is left here, so a new name in `known` needs its own branch above.
      options.out_dir = value;
    }
  }
  options.start_tick = tick_of_day(start_seconds);
  if (options.keys.empty()) options.keys.push_back({0, *parse_key("space")});
  const bool esc_typed = std::any_of(options.keys.begin(), options.keys.end(),
                                     [](const ScriptedKey& k) { return k.key.character == 27; });
  // The default key is a space, so "--gif x.gif" alone is refused here. One Esc at any tick is
  // enough to pass.
  if (!options.last_frame() && !esc_typed) {
    return UsageError{"the run would never end: give --frames, --until or an esc key"};
  }
  return options;
}

}  // namespace flackershow
