/*
 * Turns the words of a command line into a filled CommandLine, or into a Reply that ends the
 * program with a text. parse_command_line builds the CLI11 parser from one option table, brings
 * the words into the spelling and order CLI11 expects, and turns its exceptions into replies. Most
 * options land in a Values first; only when parsing has succeeded and no word is left over does
 * take_values check them and write them to the CommandLine. The texts of --scale and --window-id
 * stay strings until then, so that their errors are worded here.
 */
#include "entry/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>

#include "cli/help_text.h"
#include "entry/leftover.h"
#include "entry/screensaver_spelling.h"
#include "picture/geometry.h"
#include "utf8/printable.h"

namespace flackershow {

namespace {

constexpr const char* usage_head =
    "Usage: flackershow [OPTION]...\n"
    "Shows a title page, then, after Space, a burning candle. Any key makes it\n"
    "burn faster; Esc ends the program.\n";

constexpr const char* linux_head =
    "\n"
    "Opens a window on the desktop; without a display it runs in the terminal.\n";

// Printed in place of the group name "screensaver", under which parse_command_line hands it to
// HelpText; the options' group() calls must use that same name.
constexpr const char* screensaver_heading =
    "As a screensaver (the candle burns at once, keys are not read; the window\n"
    "destroyed ends it with status 0, SIGTERM by SIGTERM; -root and -window-id\n"
    "with one dash too, as screensavers write them):";

constexpr const char* linux_footer =
    "\n"
    "Keys of the window, which the program never sees:\n"
    "  Alt+Enter       fullscreen on and off\n"
    "  PrintScreen     save the screen as flackershow-YYYYMMDD-HHMMSS.png in the\n"
    "                  pictures folder (xdg-user-dir PICTURES, else $HOME)\n"
    "  Pause           hold the picture until the next key (the clock goes on)\n"
    "\n"
    "Keys of the terminal, which the program never sees:\n"
    "  Ctrl-C          end the program as SIGINT does (status 130), the terminal\n"
    "                  put back\n"
    "  Ctrl-Z          suspend it, the terminal put back; fg redraws it\n"
    "  Ctrl-\\          end it as SIGQUIT does (status 131)\n"
    "A non-empty NO_COLOR makes the terminal draw without colours.\n"
    "\n"
    "Exit status: 0 Esc or the window closed; 1 a run-time error, a display\n"
    "asked for that cannot be used, or a lost display; 2 a bad command line;\n"
    "3 no display and no terminal to show on. Ended by signal N, the program\n"
    "puts the screen back and ends by that signal (a shell sees 128 + N).\n"
    "flackershow-record writes the frames to files and needs no display.\n";

constexpr const char* windows_footer =
    "\n"
    "Keys of the window, which the program never sees:\n"
    "  Alt+Enter       fullscreen on and off\n"
    "  Pause           hold the picture until the next key (the clock goes on)\n"
    "  Alt+Space       the window menu (move, size, minimise, close)\n"
    "PrintScreen is Windows' own; Alt+F4 closes the window.\n"
    "\n"
    "Exit status: 0 Esc or the window closed; 1 a run-time error or no window;\n"
    "2 a bad command line.\n";

// The help of --scale in add_options writes its upper bound out as a literal, so a change of
// max_window_scale has to be made there too.
std::string scale_range() { return "a number from 1 to " + std::to_string(max_window_scale); }

// The message goes out as it is: callers pass words typed by the user through printable() first.
Reply usage_error(const std::string& message) {
  return {false, status_usage, true, "flackershow: " + message + " (try --help)\n", "a usage"};
}

Reply print(std::string text, const char* what) { return {false, 0, false, std::move(text), what}; }

// The scale's text as a number from 1 to max_window_scale, or 0.
int parse_scale(const std::string& text) {
  int scale = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, scale);
  // The number must take up the whole text: "3" gives 3, but "3x" stops before the end and gives
  // 0, as do an empty text and a number too large for an int. 0 can mean failure because the range
  // starts at 1.
  if (error != std::errc{} || stop != end) return 0;
  return scale >= 1 && scale <= max_window_scale ? scale : 0;
}

// The option table's values as parsed, and the options whose presence counts.
struct Values {
  bool version = false;
  bool window = false;
  bool terminal = false;
  bool no_title = false;
  bool root = false;
  std::string scale;
  std::string window_id;
  CLI::Option* scale_option = nullptr;
  CLI::Option* window_id_option = nullptr;
};

// The screensaver's modes draw in a window they are given, so every option
// about our own window or the terminal is out of place with them.
void add_screensaver_options(CLI::App& app, Values& values,
                             std::initializer_list<CLI::Option*> out_of_place) {
  auto* root_flag = app.add_flag("--root", values.root,
                                 "draw in the window XSCREENSAVER_WINDOW names, else in\n"
                                 "the root window; on Wayland, as the desktop's\n"
                                 "background on every output")
                        ->group("screensaver");
  values.window_id_option =
      app.add_option("--window-id", values.window_id,
                     "draw in the X window ID (decimal or 0x-hexadecimal), also\n"
                     "after --root")
          ->type_name("ID")
          ->group("screensaver")
          ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  // An exclusion in CLI11 works both ways, so one call for each pair is enough. --root and
  // --window-id do not exclude each other: take_values lets the window id win.
  for (auto* given : {root_flag, values.window_id_option}) {
    for (auto* other : out_of_place) given->excludes(other);
  }
}

// The one option table; the choice of display and the screensaver's modes
// only where `linux_displays`.
void add_options(CLI::App& app, bool linux_displays, CommandLine& line, Values& values) {
  // Both stay null without `linux_displays`; the return further down comes before their next use.
  CLI::Option* window_flag = nullptr;
  CLI::Option* terminal_flag = nullptr;
  if (linux_displays) {
    window_flag = app.add_flag("--window", values.window, "use the window and nothing else");
    terminal_flag = app.add_flag("--terminal", values.terminal, "use the terminal and nothing else")
                        ->excludes(window_flag);
  }
  // This one is bound to `line` itself and does not pass through take_values, so it may be set
  // even when the reply is an error.
  auto* fullscreen_flag = app.add_flag(
      "--fullscreen", line.window.fullscreen,
      linux_displays ? "start the window in desktop fullscreen" : "start in fullscreen");
  // As with most programs, the last of a repeated option counts.
  values.scale_option =
      app.add_option("--scale", values.scale,
                     std::string("a window N x 350 pixels high at 4:3, N from 1 to 8 (by\n"
                                 "default the largest that fits the desktop; a size that\n"
                                 "does not fit is made smaller") +
                         (linux_displays ? ", with a note)" : ")"))
          ->type_name("N")
          ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_flag("--no-title", values.no_title, "no title page: the candle burns at once");
  // Replaces the help flag CLI11 gives each parser, so that it is listed at this place and with
  // this text.
  app.set_help_flag("-h,--help", "show this help and end");
  app.add_flag("--version", values.version, "show the version and end");
  if (!linux_displays) return;
  terminal_flag->excludes(fullscreen_flag)->excludes(values.scale_option);
  // Added last, so that the help changes group once and the default group, which has no heading at
  // the start, is not come back to.
  add_screensaver_options(app, values,
                          {window_flag, terminal_flag, fullscreen_flag, values.scale_option});
}

// A flag takes no value: "--fullscreen=abc" is refused with a clear message
// (CLI11 would read it as a yes or no).
std::optional<Reply> flag_with_value(const std::vector<std::string>& args, const CLI::App& app) {
  for (const std::string& word : args) {
    if (word == "--") break;
    const auto equals = word.find('=');
    if (!word.starts_with("--") || equals == std::string::npos) continue;
    // An unknown name gives null and is left for the parser to sort out. An option that expects a
    // value, as in "--scale=3", passes.
    const CLI::Option* option = app.get_option_no_throw(word.substr(0, equals));
    if (option && option->get_items_expected_max() == 0) {
      return usage_error(word.substr(0, equals) + " takes no value, not '" +
                         printable(word.substr(equals + 1)) + "'");
    }
  }
  return std::nullopt;
}

// An option without its value.
Reply missing_value(std::string_view what) {
  // The option is told by the start of CLI11's own message; a message that starts otherwise is
  // passed on.
  if (what.starts_with("--window-id")) {
    return usage_error("--window-id needs a window id (decimal or 0x-hexadecimal)");
  }
  if (what.starts_with("--scale")) return usage_error("--scale needs " + scale_range());
  return usage_error(printable(what));
}

// What the parsed values ask for, or the usage error of a value out of place.
Reply take_values(const Values& values, const Program& program, CommandLine& line) {
  // Looked at before the other values, so --version answers even beside a --scale that would be
  // refused.
  if (values.version) {
    return print(std::string("flackershow ") + FLACKERSHOW_VERSION + " (" + program.built + ")\n",
                 "the version");
  }
  // The count catches a value that was given but is empty: it is refused like other bad text
  // instead of passing for no --scale at all.
  if (!values.scale.empty() || values.scale_option->count() > 0) {
    line.window.scale = parse_scale(values.scale);
    if (line.window.scale == 0) {
      return usage_error("--scale takes " + scale_range() + ", not '" + printable(values.scale) +
                         "'");
    }
  }
  if (values.window_id_option && values.window_id_option->count() > 0) {
    // A settings dialog's preview runs the screensaver's command, --root and
    // all, with --window-id added: the window named wins.
    if (!program.parse_window_id || !program.parse_window_id(values.window_id, line.window_id)) {
      return usage_error("--window-id takes a window id (decimal or 0x-hexadecimal), not '" +
                         printable(values.window_id) + "'");
    }
    line.display = Display::given;
  } else if (values.root) {
    line.root = true;
    line.display = Display::given;
  } else {
    // The table lets --window and --terminal exclude each other, so their order here does not
    // matter; where neither exists the result is Display::any.
    line.display = values.window     ? Display::window
                   : values.terminal ? Display::terminal
                                     : Display::any;
  }
  const bool given = line.display == Display::given;
  line.start = given || values.no_title ? Start::burning : Start::title;
  // An empty Reply has `run` true: the caller goes on with `line`.
  return {};
}

}  // namespace

// The caller must look at the reply's `run` first: `line` is complete only when that is true.
Reply parse_command_line(const std::vector<std::string>& args, const Program& program,
                         CommandLine& line) {
  const bool linux_displays = !program.windows;
  CLI::App app{"flackershow"};
  // Descriptions start at column 18, the column to which the key lists in the footers are set by
  // hand.
  app.formatter(std::make_shared<HelpText>(
      linux_displays ? std::string(usage_head) + linux_head : std::string(usage_head), 18,
      std::map<std::string, std::string>{{"screensaver", screensaver_heading}}));
  app.footer(linux_displays ? linux_footer : windows_footer);
  // Unknown words are then collected in remaining() instead of thrown as an error, which lets
  // leftover_word word the message.
  app.allow_extras();
  Values values;
  add_options(app, linux_displays, line, values);
  std::vector<std::string> spelt = args;
  // As screensavers write them, -root and -window-id with one dash too.
  if (linux_displays) use_screensaver_spelling(spelt);
  // Comes before the words are reversed, because it stops at a "--" and so needs them in the order
  // typed.
  if (auto refused = flag_with_value(spelt, app)) return *refused;
  // CLI11 takes the words last first.
  std::vector<std::string> words(spelt.rbegin(), spelt.rend());
  // Windows programs answer /? with their help.
  if (program.windows) {
    std::replace(words.begin(), words.end(), std::string("/?"), std::string("--help"));
  }
  // CallForHelp and ArgumentMismatch are kinds of ParseError, so their handlers must stand before
  // its own. The last one also gets options that exclude each other.
  try {
    app.parse(words);
  } catch (const CLI::CallForHelp&) {
    return print(app.help(), "the help");
  } catch (const CLI::ArgumentMismatch& e) {
    return missing_value(e.what());
  } catch (const CLI::ParseError& e) {
    return usage_error(printable(e.what()));
  }
  // Stands before take_values, so an unknown word is reported even beside --version or a bad
  // --scale.
  if (const auto left = leftover_word(app.remaining())) return usage_error(*left);
  return take_values(values, program, line);
}

}  // namespace flackershow
