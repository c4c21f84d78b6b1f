// flackershow: the candle in a window, or in the terminal where no display
// can be opened, or as a screensaver in a window it is given.
#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/help_text.h"
#include "entry/leftover.h"
#include "entry/run.h"
#include "entry/screensaver_spelling.h"
#include "hosts/sdl/sdl_host.h"
#include "hosts/terminal/terminal_host.h"
#include "hosts/x11/given_window.h"
#include "process/signal_handlers.h"
#include "process/standard_output.h"
#include "utf8/printable.h"

namespace {

constexpr const char* head =
    "Usage: flackershow [OPTION]...\n"
    "Shows a title page, then, after Space, a burning candle. Any key makes it\n"
    "burn faster; Esc ends the program.\n"
    "\n"
    "Opens a window on the desktop; without a display it runs in the terminal.\n";

constexpr const char* screensaver_heading =
    "As a screensaver (the candle burns at once, keys are not read; the window\n"
    "destroyed ends it with status 0, SIGTERM by SIGTERM; -root and -window-id\n"
    "with one dash too, as screensavers write them):";

constexpr const char* footer =
    "\n"
    "Keys of the window, which the program never sees:\n"
    "  Alt+Enter       fullscreen on and off\n"
    "  PrintScreen     save the screen as flackershow-YYYYMMDD-HHMMSS.png in the\n"
    "                  pictures folder (xdg-user-dir PICTURES, else $HOME)\n"
    "  Pause           hold the picture until the next key (the clock goes on)\n"
    "\n"
    "Keys of the terminal, which the program never sees:\n"
    "  Ctrl-C          end the program (status 130), the terminal put back\n"
    "  Ctrl-Z          suspend it, the terminal put back; fg redraws it\n"
    "  Ctrl-\\          end it as SIGQUIT does (status 131)\n"
    "A non-empty NO_COLOR makes the terminal draw without colours.\n"
    "\n"
    "Exit status: 0 Esc or the window closed; 1 a run-time error, a display\n"
    "asked for that cannot be used, or a lost display; 2 a bad command line;\n"
    "3 no display and no terminal to show on. Ended by signal N, the program\n"
    "puts the screen back and ends by that signal (a shell sees 128 + N).\n"
    "flackershow-record writes the frames to files and needs no display.\n";

constexpr const char* hosts_built = "window, terminal";

constexpr int status_usage = 2;
constexpr int status_nothing_to_show = 3;

enum class Display { any, window, terminal, given };

struct Options {
  Display display = Display::any;
  flackershow::Start start = flackershow::Start::title;
  flackershow::WindowOptions window;
  flackershow::GivenWindow given;
};

int usage_error(const std::string& message) {
  std::fprintf(stderr, "flackershow: %s (try --help)\n", message.c_str());
  return status_usage;
}

// The help or the version on standard output: 0, or 1 when it cannot be
// written (the reason on standard error).
int print(const std::string& text, const char* what) {
  return flackershow::write_standard_output(text, "flackershow", what) ? 0 : 1;
}

// The scale's text as a number from 1 to 8, or 0.
int parse_scale(const std::string& text) {
  int scale = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, scale);
  if (error != std::errc{} || stop != end) return 0;
  return scale >= 1 && scale <= flackershow::max_window_scale ? scale : 0;
}

// The window of --window-id; false when `text` is not a window id. A settings
// dialog's preview runs the screensaver's command, --root and all, with
// --window-id added: the window named wins.
bool take_window_id(const std::string& text, Options& options) {
  if (!flackershow::parse_window_id(text, options.given.id)) return false;
  options.given.root = false;
  options.display = Display::given;
  return true;
}

// Parses the command line into `options`; a status to end with, or -1 to run.
int parse(int argc, char** argv, Options& options) {
  CLI::App app{"flackershow"};
  app.formatter(std::make_shared<flackershow::HelpText>(
      head, 18, std::map<std::string, std::string>{{"screensaver", screensaver_heading}}));
  app.footer(footer);
  app.allow_extras();
  bool version = false;
  bool window = false;
  bool terminal = false;
  bool no_title = false;
  std::string scale;
  std::string window_id;
  auto* window_flag = app.add_flag("--window", window, "use the window and nothing else");
  auto* terminal_flag = app.add_flag("--terminal", terminal, "use the terminal and nothing else")
                            ->excludes(window_flag);
  auto* fullscreen_flag = app.add_flag("--fullscreen", options.window.fullscreen,
                                       "start the window in desktop fullscreen");
  // As with most programs, the last of a repeated option counts.
  auto* scale_option = app.add_option("--scale", scale,
                                      "a window N x 350 pixels high at 4:3, N from 1 to 8 (by\n"
                                      "default the largest that fits the desktop; a size that\n"
                                      "does not fit is made smaller, with a note)")
                           ->type_name("N")
                           ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  terminal_flag->excludes(fullscreen_flag)->excludes(scale_option);
  app.add_flag("--no-title", no_title, "no title page: the candle burns at once");
  app.set_help_flag("-h,--help", "show this help and end");
  app.add_flag("--version", version, "show the version and end");
  // The screensaver's modes draw in a window they are given, so every
  // option about our own window or the terminal is out of place with them.
  auto* root_flag = app.add_flag("--root", options.given.root,
                                 "draw in the window XSCREENSAVER_WINDOW names, else in\n"
                                 "the root window")
                        ->group("screensaver");
  auto* window_id_option =
      app.add_option("--window-id", window_id,
                     "draw in the X window ID (decimal or 0x-hexadecimal), also\n"
                     "after --root")
          ->type_name("ID")
          ->group("screensaver")
          ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  for (auto* given : {root_flag, window_id_option}) {
    given->excludes(window_flag)->excludes(terminal_flag)->excludes(fullscreen_flag);
    given->excludes(scale_option);
  }
  try {
    const std::vector<const char*> words = flackershow::with_screensaver_spelling(argc, argv);
    app.parse(static_cast<int>(words.size()), words.data());
  } catch (const CLI::CallForHelp&) {
    return print(app.help(), "the help");
  } catch (const CLI::ArgumentMismatch& e) {
    if (std::string_view(e.what()).starts_with("--window-id")) {
      return usage_error("--window-id needs a window id (decimal or 0x-hexadecimal)");
    }
    return usage_error("--scale needs a number from 1 to " +
                       std::to_string(flackershow::max_window_scale));
  } catch (const CLI::ParseError& e) {
    return usage_error(flackershow::printable(e.what()));
  }
  if (const auto left = flackershow::leftover_word(app.remaining())) return usage_error(*left);
  if (version) {
    const std::string line =
        std::string("flackershow ") + FLACKERSHOW_VERSION + " (" + hosts_built + ")\n";
    return print(line, "the version");
  }
  if (!scale.empty() || scale_option->count() > 0) {
    options.window.scale = parse_scale(scale);
    if (options.window.scale == 0) {
      return usage_error("--scale takes a number from 1 to " +
                         std::to_string(flackershow::max_window_scale) + ", not '" +
                         flackershow::printable(scale) + "'");
    }
  }
  if (window_id_option->count() > 0 && !take_window_id(window_id, options)) {
    return usage_error("--window-id takes a window id (decimal or 0x-hexadecimal), not '" +
                       flackershow::printable(window_id) + "'");
  }
  const bool given = options.display == Display::given || options.given.root;
  options.display = given      ? Display::given
                    : window   ? Display::window
                    : terminal ? Display::terminal
                               : Display::any;
  options.start = given || no_title ? flackershow::Start::burning : flackershow::Start::title;
  return -1;
}

// The terminal's host, or none with `why` saying why it cannot be used.
std::unique_ptr<flackershow::TerminalHost> open_terminal(std::string& why) {
  if (!flackershow::terminal_available()) {
    why = "standard input and output are not a terminal";
    return nullptr;
  }
  try {
    return std::make_unique<flackershow::TerminalHost>();
  } catch (const std::exception& e) {
    why = std::string("the terminal cannot be used (") + e.what() + ")";
    return nullptr;
  }
}

int cannot_use(const char* option, const std::string& why) {
  std::fprintf(stderr, "flackershow: %s: %s\n", option, why.c_str());
  return 1;
}

// A screensaver shows its picture from the first moment: the candle burns at
// once.
int show_in_given_window(const Options& options) {
  std::string why;
  auto host = flackershow::GivenWindowHost::open(options.given, why);
  if (!host) return cannot_use(options.given.root ? "--root" : "--window-id", why);
  return flackershow::run_on_host(*host, stderr, flackershow::Start::burning);
}

int show(const Options& options) {
  if (options.display == Display::given) return show_in_given_window(options);
  std::string no_window;
  if (options.display != Display::terminal) {
    if (auto window = flackershow::SdlHost::open(options.window, no_window)) {
      return flackershow::run_on_host(*window, stderr, options.start);
    }
    if (options.display == Display::window) return cannot_use("--window", no_window);
  }
  std::string no_terminal;
  if (auto terminal = open_terminal(no_terminal))
    return flackershow::run_on_host(*terminal, stderr, options.start);
  if (options.display == Display::terminal) return cannot_use("--terminal", no_terminal);
  std::fprintf(stderr,
               "flackershow: %s, and %s; flackershow-record writes the frames to files "
               "without a display\n",
               no_window.c_str(), no_terminal.c_str());
  return status_nothing_to_show;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    Options options;
    if (const int status = parse(argc, argv, options); status >= 0) return status;
    return flackershow::end_with_status(show(options));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "flackershow: %s\n", e.what());
    return 1;
  }
}
