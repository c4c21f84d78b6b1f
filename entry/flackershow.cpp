// flackershow: the candle in a window, or in the terminal where no display
// can be opened, or as a screensaver in a window it is given.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "entry/command_line.h"
#include "entry/run.h"
#include "hosts/sdl/sdl_host.h"
#include "hosts/terminal/terminal_host.h"
#include "hosts/wayland/wayland_background.h"
#include "hosts/x11/given_window.h"
#include "process/signal_handlers.h"
#include "process/standard_output.h"

namespace {

using flackershow::Display;

constexpr int status_nothing_to_show = 3;

// A usage error on standard error; the help or the version on standard
// output: 0, or 1 when it cannot be written (the reason on standard error).
int reply(const flackershow::Reply& reply) {
  if (reply.error) {
    std::fputs(reply.text.c_str(), stderr);
    return reply.status;
  }
  return flackershow::write_standard_output(reply.text, "flackershow", reply.what) ? reply.status
                                                                                   : 1;
}

// The terminal's host, or none with `why` saying why it cannot be used.
std::unique_ptr<flackershow::TerminalHost> open_terminal(std::string& why) {
  // Asked first so that a redirected input or output gets a plain reason, without a host being
  // built. Failures found later, while the host is set up, arrive as exceptions and end up in the
  // same why.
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

// For a display the user asked for by name: status 1, unlike the 3 that show returns when it was
// free to choose and found none.
int cannot_use(const char* option, const std::string& why) {
  std::fprintf(stderr, "flackershow: %s: %s\n", option, why.c_str());
  return 1;
}

// --root on a Wayland desktop, which has no root window: the candle as the
// desktop's background, unless a screensaver names its window (an X11 one,
// through Xwayland).
bool as_wayland_background(const flackershow::CommandLine& options) {
  const char* named = std::getenv("XSCREENSAVER_WINDOW");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return options.root && !(named && *named) && wayland && *wayland;
}

// A screensaver shows its picture from the first moment: the candle burns at
// once.
int show_in_given_window(const flackershow::CommandLine& options) {
  std::string why;
  if (as_wayland_background(options)) {
    auto background = flackershow::WaylandBackgroundHost::open(why);
    if (!background) return cannot_use("--root", why);
    return flackershow::run_on_host(*background, stderr, flackershow::Start::burning);
  }
  auto host = flackershow::GivenWindowHost::open({options.root, options.window_id}, why);
  if (!host) return cannot_use(options.root ? "--root" : "--window-id", why);
  return flackershow::run_on_host(*host, stderr, flackershow::Start::burning);
}

int show(const flackershow::CommandLine& options) {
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
    flackershow::CommandLine options;
    const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
    const flackershow::Reply parsed = flackershow::parse_command_line(
        args, {false, "window, terminal", &flackershow::parse_window_id}, options);
    if (!parsed.run) return reply(parsed);
    return flackershow::end_with_status(show(options));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "flackershow: %s\n", e.what());
    return 1;
  }
}
