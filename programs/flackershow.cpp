// flackershow: the candle in a window, or in the terminal where no display
// can be opened.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "hosts/sdl/sdl_host.h"
#include "hosts/terminal/terminal_host.h"
#include "programs/run.h"

namespace {

constexpr const char* usage =
    "Usage: flackershow [--help] [--version]\n"
    "Shows a title page, then, after Space, a burning candle. Any key makes it\n"
    "burn faster; Esc ends the program.\n"
    "Opens a window on the desktop; without a display it runs in the terminal.\n"
    "Alt+Enter toggles fullscreen. flackershow-record writes the frames to\n"
    "files and needs no display.\n";

constexpr const char* hosts_built = "window, terminal";

// Tries the window, then the terminal, and returns the status of the host that ran. `why` and
// `no_terminal` hold the two reasons for the message printed when neither opens, which gives 1.
int run(std::FILE* report) {
  std::string why;
  if (auto window = flackershow::SdlHost::open(why)) {
    return flackershow::run_on_host(*window, report);
  }
  // This wording stands when terminal_available() says no; a failed construction below replaces
  // it.
  std::string no_terminal = "standard input and output are not a terminal";
  if (flackershow::terminal_available()) {
    std::unique_ptr<flackershow::TerminalHost> terminal;
    // The try covers construction alone. An exception thrown while the candle runs goes on to
    // main() instead of being reported as an unusable terminal.
    try {
      terminal = std::make_unique<flackershow::TerminalHost>();
    } catch (const std::exception& e) {
      no_terminal = std::string("the terminal cannot be used (") + e.what() + ")";
    }
    if (terminal) return flackershow::run_on_host(*terminal, report);
  }
  std::fprintf(report,
               "flackershow: %s, and %s; flackershow-record writes the frames to files "
               "without a display\n",
               why.c_str(), no_terminal.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Each path through the body returns, so the first argument decides: `--version x` prints the
  // version and ignores x. Without arguments the loop is skipped and a host is started.
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(usage, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("flackershow %s (%s)\n", FLACKERSHOW_VERSION, hosts_built);
      return 0;
    }
    std::fprintf(stderr, "flackershow: unknown %s '%s' (try --help)\n",
                 arg.starts_with("-") ? "option" : "argument", argv[i]);
    // Status 2 marks a wrong command line, apart from the 1 given when no host opens or an
    // exception ends the run.
    return 2;
  }
  try {
    return run(stderr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "flackershow: %s\n", e.what());
    return 1;
  }
}
