// The command line of flackershow and of flackershow.exe: one table of
// options, one help and one set of messages for both. Windows gets the
// options that mean something there (--fullscreen, --scale, --no-title,
// --help, --version, and /? for the help); Linux adds the choice of display
// (--window, --terminal) and the screensaver's modes (--root, --window-id).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "entry/run.h"
#include "hosts/common/window_options.h"

namespace flackershow {

enum class Display { any, window, terminal, given };

// What a run is asked for.
struct CommandLine {
  Display display = Display::any;
  Start start = Start::title;
  WindowOptions window;
  bool root = false;            // --root (the screensaver's window, else the root window)
  unsigned long window_id = 0;  // --window-id, when display is given and not root
};

// Which executable reads the command line.
struct Program {
  bool windows = false;    // flackershow.exe
  const char* built = "";  // what the version line names in brackets
  // For --window-id (Linux): an X window id's text as its number; false when
  // it is none.
  bool (*parse_window_id)(std::string_view text, unsigned long& id) = nullptr;
};

// What the command line asks for besides a run: the help or the version
// (status 0, `text` for standard output), or a usage error (status 2, `text`
// the line for standard error, "flackershow: ... (try --help)").
struct Reply {
  bool run = true;
  int status = 0;
  bool error = false;
  std::string text;
  const char* what = "";  // "the help", "the version": what the text is, for a write error
};

constexpr int status_usage = 2;

// `args` without the program's name, each word UTF-8. Words are echoed in
// messages as typed, a character that cannot be shown as an escape.
Reply parse_command_line(const std::vector<std::string>& args, const Program& program,
                         CommandLine& line);

}  // namespace flackershow
