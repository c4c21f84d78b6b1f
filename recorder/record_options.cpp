/*
 * Turns command-line words into RecordOptions, a request for help or version, or one usage
 * message. parse_record_options() prepares the words for CLI11, whose callbacks hand each value to
 * a take_ function; that stores it in the options or returns a message, which the callback throws.
 * After the parse, help, version and unknown options come before such a message, then the checks
 * across options, and last the keys get their default and are sorted. never_ending() is a separate
 * step: it needs those sorted keys and follows them through plan_title() and plan_esc().
 */
#include "recorder/record_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>

#include "cli/help_text.h"
#include "hosts/common/pc_keys.h"
#include "media/video_writer.h"
#include "recorder/key_plan.h"
#include "services/console.h"

namespace flackershow {

namespace {

// The test for empty text is needed because all_of is true of an empty range.
bool all_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digits as a number; digits beyond 64 bits read as the largest one.
std::optional<std::uint64_t> parse_count(std::string_view text) {
  if (!all_digits(text)) return {};
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Saturating keeps "too large" apart from "not a number": a tick of thirty nines passes here and
  // is then refused by the max_tick_or_frame check, with the message that names the limit.
  if (error == std::errc::result_out_of_range) return std::numeric_limits<std::uint64_t>::max();
  if (error != std::errc() || end != text.data() + text.size()) return {};
  return value;
}

std::string in_quotes(std::string_view text) { return "'" + std::string(text) + "'"; }

const std::string too_large = std::to_string(max_tick_or_frame);

}  // namespace

// Worked example: "09:05:30.25" splits into "09:05:30" and "25"; the first gives 9 * 3600 + 5 * 60
// + 30 = 32730, the second adds 25 / 10^2, so the result is 32730.25. It stays below 86400, as
// 23:59:59 is the last whole second taken.
std::optional<double> parse_time_of_day(std::string_view text) {
  std::string_view fraction;
  if (auto dot = text.find('.'); dot != std::string_view::npos) {
    fraction = text.substr(dot + 1);
    text = text.substr(0, dot);
    // A dot with nothing after it is refused, and so are more than nine digits.
    if (fraction.empty() || fraction.size() > 9 || !all_digits(fraction)) return {};
  }
  // The width is fixed once the fraction is off: "9:05:00" has seven characters and is refused.
  if (text.size() != 8 || text[2] != ':' || text[5] != ':') return {};
  auto h = parse_count(text.substr(0, 2)), m = parse_count(text.substr(3, 2)),
       s = parse_count(text.substr(6, 2));
  if (!h || !m || !s || *h > 23 || *m > 59 || *s > 59) return {};
  double seconds = static_cast<double>(*h * 3600 + *m * 60 + *s);
  if (!fraction.empty()) {
    seconds += static_cast<double>(*parse_count(fraction)) /
               std::pow(10.0, static_cast<double>(fraction.size()));
  }
  return seconds;
}

// "1,5,100-120" becomes {1,1}, {5,5}, {100,120}. Ranges stay in the order given and may overlap or
// repeat, so whoever reads them has to look at the whole list, as selected() and last_frame() do.
std::optional<std::vector<FrameRange>> parse_frame_list(std::string_view text) {
  std::vector<FrameRange> ranges;
  while (true) {
    auto comma = text.find(',');
    // Without a comma left, find() gives npos and the item is all the rest. An empty item ("1,,5",
    // or a comma at the end) fails in parse_count().
    std::string_view item = text.substr(0, comma);
    auto dash = item.find('-');
    std::string_view a = item.substr(0, dash);
    // Only the first dash splits: in "1-2-3" this is "2-3", which is not all digits, so the list
    // is refused.
    std::string_view b = dash == std::string_view::npos ? a : item.substr(dash + 1);
    auto first = parse_count(a), last = parse_count(b);
    if (!first || !last || *first < 1 || *last < *first) return {};
    ranges.push_back({*first, *last});
    if (comma == std::string_view::npos) break;
    text = text.substr(comma + 1);
  }
  return ranges;
}

std::optional<KeyPress> parse_key(std::string_view text) {
  // One character is taken as itself and never looked up by name.
  if (text.size() == 1) return press_for_character(text[0]);
  // Longer names are the table's key names.
  const PcKey* key = find_pc_key(text);
  if (key == nullptr) return {};
  return press(*key);
}

// With no ranges this is false for every frame.
bool RecordOptions::selected(std::uint64_t frame) const {
  return std::any_of(frames.begin(), frames.end(),
                     [&](const FrameRange& r) { return frame >= r.first && frame <= r.last; });
}

std::optional<std::uint64_t> RecordOptions::last_frame() const {
  // --until wins over the list. After parsing it is never below a listed frame, since
  // check_frames_within_until() refuses that.
  if (until) return until;
  if (frames.empty()) return {};
  std::uint64_t last = 0;
  for (const FrameRange& r : frames) last = std::max(last, r.last);
  return last;
}

namespace {

// What an option's value does to the options; a message when it is not
// understood.
using Take = std::optional<std::string> (*)(std::string_view value, RecordOptions& options);

std::optional<std::string> take_start(std::string_view value, RecordOptions& options) {
  auto seconds = parse_time_of_day(value);
  if (!seconds) return "--start " + in_quotes(value) + ": expected HH:MM:SS[.fff]";
  options.start_tick = tick_of_day(*seconds);
  return {};
}

std::optional<std::string> take_key(std::string_view value, RecordOptions& options) {
  auto colon = value.find(':');
  if (colon == std::string_view::npos) return "--key " + in_quotes(value) + ": expected TICK:KEY";
  auto tick = parse_count(value.substr(0, colon));
  if (!tick) return "--key " + in_quotes(value) + ": TICK must be a whole number";
  if (*tick > max_tick_or_frame) {
    return "--key " + in_quotes(value) + ": TICK must be at most " + too_large;
  }
  // Only the first colon separates, so the key may itself be one: "5::" is tick 5 and the key text
  // ":".
  std::string_view key_text = value.substr(colon + 1);
  auto key = parse_key(key_text);
  if (!key) return "--key " + in_quotes(value) + ": KEY " + in_quotes(key_text) + " not understood";
  // Appended in the order typed; parse_record_options() sorts by tick once all are in.
  options.keys.push_back({*tick, *key});
  return {};
}

std::optional<std::string> take_frames(std::string_view value, RecordOptions& options) {
  auto frames = parse_frame_list(value);
  if (!frames) return "--frames " + in_quotes(value) + ": expected a list like 1,5,100-120";
  for (const FrameRange& r : *frames) {
    if (r.last > max_tick_or_frame) {
      return "--frames " + in_quotes(value) + ": frame numbers must be at most " + too_large;
    }
  }
  // Stored only after every range has passed the limit, so a refused list leaves the options as
  // they were.
  options.frames = std::move(*frames);
  return {};
}

std::optional<std::string> take_until(std::string_view value, RecordOptions& options) {
  auto n = parse_count(value);
  if (!n || *n < 1) return "--until " + in_quotes(value) + ": expected a frame number >= 1";
  if (*n > max_tick_or_frame) {
    return "--until " + in_quotes(value) + ": frame numbers must be at most " + too_large;
  }
  options.until = *n;
  return {};
}

// The member is a template argument because Take is a plain function pointer, which can carry no
// state: each path option gets a function of its own.
template <std::string RecordOptions::*path>
std::optional<std::string> take_path(std::string_view value, RecordOptions& options) {
  options.*path = value;
  return {};
}

std::optional<std::string> take_video(std::string_view value, RecordOptions& options) {
  if (!video_format_for(value)) {
    return "--video " + in_quotes(value) + ": the name must end in .mp4 (H.264) or .webm (VP9)";
  }
  options.video_path = value;
  return {};
}

std::optional<std::string> take_video_height(std::string_view value, RecordOptions& options) {
  auto n = parse_count(value);
  // The bound is tested before the cast: a count can be as large as 2^64 - 1, which does not fit
  // an int.
  if (!n || *n > static_cast<std::uint64_t>(video_max_height) ||
      !valid_video_height(static_cast<int>(*n))) {
    return "--video-height " + in_quotes(value) + ": expected an even number from " +
           std::to_string(video_min_height) + " to " + std::to_string(video_max_height);
  }
  options.video_height = static_cast<int>(*n);
  return {};
}

// Written by hand: an option added in CommandLine appears in the help's list by itself, but not
// here.
constexpr const char* synopsis =
    "usage: flackershow-record [--start HH:MM:SS[.fff]] [--key TICK:KEY]... [--frames LIST]\n"
    "                          [--until N] [--out DIR] [--aspect] [--gif FILE] [--video FILE]\n"
    "                          [--video-height H] [--with-title] [--title FILE]\n"
    "                          [--title-png FILE] [--trace FILE] [--quiet]\n"
    "       flackershow-record -h | --help | --version\n"
    "\n"
    "Runs flackershow over a virtual clock and a scripted keyboard, as fast as it can,\n"
    "and writes what the screen shows.\n"
    "\n";

// The limit in the first sentence is max_tick_or_frame written out; the two must change together.
constexpr const char* footer =
    "\n"
    "TICK and frame numbers go up to 100000000000000. Each output is written under a\n"
    "temporary name beside it and takes its name when complete; no two may be one file.\n"
    "A descriptor (/dev/stdout, /dev/fd/N), a FIFO or a device is written in place.\n"
    "SIGINT, SIGTERM or SIGHUP stop the run at the end of the frame, with every output\n"
    "complete up to it; a second signal stops at once. Other ending signals and crashes\n"
    "remove the unfinished outputs first.\n"
    "\n"
    "Exit status: 0 done, 1 run-time error of the program, 2 usage error,\n"
    "3 the title page waits for a key the script does not type, 4 an output could not be "
    "written,\n"
    "5 Esc ended the run before a frame of --frames. Stopped by signal N, it ends by\n"
    "that signal once its outputs are complete (128+N in a shell).\n";

// The parser: each option's callback takes its values into `options` and
// raises CLI::ValidationError with the message of the first it cannot take.
// Callbacks run once the whole line is read, in the order added here.
class CommandLine {
 public:
  // `options` is held by reference and must outlive the parser. The order of the calls below
  // decides which of several bad values is reported: with a bad --frames typed before a bad
  // --start, the message is about --start.
  explicit CommandLine(RecordOptions& options) : options_(options) {
    app.formatter(std::make_shared<HelpText>(synopsis, 26));
    app.footer(footer);
    // Removes CLI11's own help flag, which would leave parse() by an exception; help is a plain
    // bool here, read by the caller afterwards.
    app.set_help_flag();
    // Unknown words are collected instead of thrown, so that help and version still come first and
    // the caller words the message.
    app.allow_extras();
    // First, so that they are set when a later option's value is refused;
    // the synopsis names them.
    app.add_flag("-h,--help", help)->group("");
    app.add_flag("--version", version)->group("");
    value("--start", "HH:MM:SS[.fff]", once, take_start,
          "local time of day the clock starts at (default 12:00:00)");
    value("--key", "TICK:KEY", repeated, take_key,
          "type KEY when the clock has moved TICK ticks (repeatable;\n"
          "default: one space at tick 0). KEY is a printable character\n"
          "or one of space esc enter tab backspace f1..f12 up down left\n"
          "right home end pgup pgdn ins del");
    value("--frames", "LIST", once, take_frames,
          "frames to write as DIR/frame-NNNNNN.png, e.g. 1,5,100-120");
    value("--until", "N", once, take_until,
          "stop after frame N at the latest (default: the last of\n"
          "--frames, else Esc)");
    value("--out", "DIR", path, take_path<&RecordOptions::out_dir>,
          "where the PNG frames go (default: the current folder)");
    flag("--aspect", &RecordOptions::aspect,
         "PNG frames, GIF and --title-png at 1280 x 960, as the monitor\n"
         "showed them (each column doubled, each row 2 or 3 times)");
    value("--gif", "FILE", path, take_path<&RecordOptions::gif_path>,
          "the selected frames (or all) as an animated GIF");
    value("--video", "FILE", path, take_video,
          "the same frames as a video, exactly timed: .mp4 (H.264) or\n"
          ".webm (VP9), 4:3, 1280 x 960");
    // The bounds in this text are typed out, while the message of take_video_height() builds them
    // from the constants; a change there needs one here.
    value("--video-height", "H", once, take_video_height,
          "the video's height: even, 350 to 2160 (width 4/3 of it)");
    flag("--with-title", &RecordOptions::with_title,
         "start the GIF and the video with the title page");
    value("--title", "FILE", path, take_path<&RecordOptions::title_path>,
          "the title page as 25 lines of 80 characters");
    value("--title-png", "FILE", path, take_path<&RecordOptions::title_png_path>,
          "the title page as a 16-colour picture");
    value("--trace", "FILE", path, take_path<&RecordOptions::trace_path>,
          "CSV of the animation's state after every frame");
    flag("--quiet", &RecordOptions::quiet,
         "no progress line (shown only on a terminal, for long runs)");
  }
  // The flags write to this object's bools and the callbacks hold `this`, so a copy would still
  // fill the first object.
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  CLI::App app{"", "flackershow-record"};
  bool help = false, version = false;

 private:
  // `path` is `once` with the empty value refused as well.
  enum Use { once, repeated, path };

  // An option with one word for its value, whatever the word is.
  void value(const std::string& name, const std::string& value_name, Use use, Take take,
             const std::string& description) {
    // Runs once per option, with the values of all its uses together: two --key options arrive as
    // two values of one call.
    const CLI::callback_t callback = [this, name, use, take](const CLI::results_t& values) {
      if (use != repeated && values.size() > 1) {
        throw CLI::ValidationError(name + " given more than once");
      }
      for (const std::string& value : values) {
        // An empty gif_path or video_path means "not asked for" in check_companions(), so an empty
        // path given by the user must not get through as if the option were absent.
        if (use == path && value.empty()) {
          throw CLI::ValidationError(name + " needs a non-empty path");
        }
        if (auto message = take(value, options_)) throw CLI::ValidationError(*message);
      }
      return true;
    };
    // One word for each use, and take_all() passes every use to the callback, which does the
    // counting. Under CLI11's default policy a second use raises ArgumentMismatch, which
    // parse_record_options() would report as a missing value.
    app.add_option(name, callback, description)
        ->type_name(value_name)
        ->expected(1)
        ->allow_extra_args(false)
        ->take_all();
  }

  void flag(const std::string& name, bool RecordOptions::*field, const std::string& description) {
    // `uses` has an entry for each time the flag was given, though the flag takes no word.
    const CLI::callback_t callback = [this, name, field](const CLI::results_t& uses) {
      if (uses.size() > 1) throw CLI::ValidationError(name + " given more than once");
      options_.*field = true;
      return true;
    };
    app.add_option(name, callback, description)->expected(0)->take_all();
  }

  RecordOptions& options_;
};

// The message of option `name` given the empty value, if it refuses it.
std::optional<std::string> refusal_of_empty_value(const std::string& name) {
  // A trial parse into options that are thrown away gives the very message a real parse would: for
  // --out it is "--out needs a non-empty path".
  RecordOptions scratch;
  CommandLine line(scratch);
  // Last word first, as CLI11 expects: this reads as the name followed by the empty value.
  std::vector<std::string> words{"", name};
  try {
    line.app.parse(words);
  } catch (const CLI::ParseError& error) {
    return error.what();
  }
  return {};
}

// Options that only mean something beside another.
std::optional<std::string> check_companions(const RecordOptions& options) {
  if (options.video_height && options.video_path.empty()) return "--video-height needs --video";
  if (options.with_title && options.gif_path.empty() && options.video_path.empty()) {
    return "--with-title needs --gif or --video";
  }
  return {};
}

std::optional<std::string> check_frames_within_until(const RecordOptions& options) {
  if (!options.until) return {};
  for (const FrameRange& r : options.frames) {
    if (r.last > *options.until) {
      // Names the first frame of the range past the limit: with --until 10, the range 5-20 gives
      // max(5, 11) = 11 and 15-20 gives 15.
      const std::uint64_t beyond = std::max(r.first, *options.until + 1);
      return "--frames: frame " + std::to_string(beyond) + " is beyond --until " +
             std::to_string(*options.until);
    }
  }
  return {};
}

}  // namespace

// Expects the keys sorted by tick, as parse_record_options() leaves them, because plan_title()
// takes the script in that order. A last frame settles the question before any key is looked at.
std::optional<UsageError> never_ending(const RecordOptions& options) {
  if (options.last_frame()) return {};
  const TitlePlan title = plan_title(options.keys);
  if (!title.passes) return {};  // it ends on the title page (status 3)
  const EscPlan esc = plan_esc(options.keys, title);
  const std::string advice = "; give --frames, --until or an esc key";
  switch (esc.fate) {
    case EscPlan::Fate::read:
      return {};
    case EscPlan::Fate::none_typed:
      return UsageError{"the run would never end: give --frames, --until or an esc key"};
    // An Esc was typed in this case and the next, so esc.esc holds its place in options.keys.
    case EscPlan::Fate::taken_by_title:
      return UsageError{"the run would never end: the esc at tick " +
                        std::to_string(options.keys[*esc.esc].tick) +
                        " comes before the space that starts the candle, and the title page "
                        "drops it" +
                        advice + " after the space"};
    case EscPlan::Fate::pushed_out:
      break;
  }
  return UsageError{"the run would never end: the esc at tick " +
                    std::to_string(options.keys[*esc.esc].tick) + " is pushed out of the " +
                    std::to_string(key_queue_capacity) + "-key queue by the keys after it" +
                    advice + " after them"};
}

std::string record_help() {
  RecordOptions options;
  // Nothing is parsed: the options are there only for the parser to refer to.
  const CommandLine line(options);
  return line.app.help();
}

std::vector<std::string> record_option_names() {
  RecordOptions options;
  const CommandLine line(options);
  return option_names(line.app);
}

ParseResult parse_record_options(std::span<const std::string_view> args) {
  RecordOptions options;
  // Set before the parse, so that --start overwrites it; the struct's own default is tick 0, not
  // noon.
  options.start_tick = tick_of_day(12 * 3600.0);
  CommandLine line(options);
  // CLI11 reads "--opt=" as "--opt" and takes the next word for its value:
  // the value meant is the empty one. Its message, if the option refuses
  // it, comes before any other. CLI11 takes the words last first.
  std::vector<std::string> words;
  for (std::string_view arg : args) {
    // Only an argument whose name is directly followed by the final "=" is rewritten. For
    // "--gif=a=" the name looked up is "--gif=a", which no option has, and the argument goes on
    // unchanged.
    if (arg.starts_with("--") && arg.ends_with("=")) {
      const std::string name(arg.substr(0, arg.size() - 1));
      const CLI::Option* option = line.app.get_option_no_throw(name);
      // Flags expect no word, so this leaves them, like unknown names, to CLI11 as typed.
      if (option != nullptr && option->get_expected_min() > 0) {
        if (auto message = refusal_of_empty_value(name)) return UsageError{*message};
        words.push_back(name);
        words.emplace_back();
        continue;
      }
    }
    words.emplace_back(arg);
  }
  std::reverse(words.begin(), words.end());
  // Kept back, not returned at once, so that a line with a bad --start value and --help still
  // gives the help.
  std::optional<std::string> bad_value;
  // ArgumentMismatch and ValidationError derive from ParseError, so their handlers must stand
  // before the general one.
  try {
    line.app.parse(words);
  } catch (const CLI::ArgumentMismatch&) {
    // Every option takes the next word whatever it is, so only the last one
    // can lack its value.
    return UsageError{std::string(args.back()) + " needs a value"};
  } catch (const CLI::ValidationError& error) {
    bad_value = error.what();  // after help, version and unknown options
  } catch (const CLI::ParseError& error) {
    return UsageError{error.what()};
  }
  if (line.help) return HelpRequested{};
  if (line.version) return VersionRequested{};
  // Plain words end up here too, as the parser has no positional argument: "foo" is reported as an
  // unknown option.
  if (!line.app.remaining().empty()) {
    return UsageError{"unknown option " + in_quotes(line.app.remaining().front())};
  }
  if (bad_value) return UsageError{*bad_value};

  // Checks that compare options wait until all are taken, since --until may be typed before or
  // after --frames.
  if (auto message = check_frames_within_until(options)) return UsageError{*message};
  if (auto message = check_companions(options)) return UsageError{*message};
  // The default key goes in before the sort and only when no --key was given; a script without a
  // Space gets none added. Taking the value unchecked relies on the key table knowing "space".
  if (options.keys.empty()) options.keys.push_back({0, *parse_key("space")});
  // Stable, so that keys of one tick keep the order typed: 5:a, 0:space, 5:b becomes space, a, b.
  std::stable_sort(options.keys.begin(), options.keys.end(),
                   [](const ScriptedKey& a, const ScriptedKey& b) { return a.tick < b.tick; });
  return options;
}

}  // namespace flackershow
