// flackershow.exe: the candle in a window on Windows.
#include <windows.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "cli/help_text.h"
#include "entry/leftover.h"
#include "entry/run.h"
#include "hosts/win32/win32_host.h"
#include "picture/geometry.h"

namespace {

constexpr const char* head =
    "Usage: flackershow [OPTION]...\n"
    "Shows a title page, then, after Space, a burning candle. Any key makes it\n"
    "burn faster; Esc ends the program.\n";

constexpr const char* footer =
    "\n"
    "Keys of the window, which the program never sees:\n"
    "  Alt+Enter       fullscreen on and off\n"
    "  Pause           hold the picture until the next key (the clock goes on)\n"
    "PrintScreen is Windows' own; Alt+F4 closes the window.\n"
    "\n"
    "Exit status: 0 Esc or the window closed; 1 a run-time error or no window;\n"
    "2 a bad command line.\n";

constexpr int status_usage = 2;

std::wstring wide(const std::string& text) {
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring result(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                      length);
  return result;
}

// Writes `text` to standard output or error where the process has one (a
// console, a pipe, a file); started from the desktop it has none, and a
// message box shows it instead.
void tell(const std::string& text, bool error) {
  HANDLE stream = GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  if (stream != nullptr && stream != INVALID_HANDLE_VALUE) {
    std::FILE* file = error ? stderr : stdout;
    std::fputs(text.c_str(), file);
    std::fflush(file);
    return;
  }
  MessageBoxW(nullptr, wide(text).c_str(), L"flackershow",
              MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION));
}

// A run-time error goes to standard error where there is one, and always to
// a message box: a window that vanished needs its reason shown.
void report_error(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  MessageBoxW(nullptr, wide(line).c_str(), L"flackershow", MB_OK | MB_ICONERROR);
}

int usage_error(const std::string& message) {
  tell("flackershow: " + message + " (try --help)\n", true);
  return status_usage;
}

// Parses the command line into `options`; a status to end with, or -1 to run.
int parse(int argc, char** argv, flackershow::Win32Options& options) {
  CLI::App app{"flackershow"};
  app.formatter(std::make_shared<flackershow::HelpText>(head, 18));
  app.footer(footer);
  app.allow_extras();
  bool version = false;
  app.add_flag("--fullscreen", options.fullscreen, "start in fullscreen");
  // As with most programs, the last of a repeated option counts.
  app.add_option("--scale", options.scale,
                 "a window N x 350 pixels high at 4:3, N from 1 to 8 (by\n"
                 "default the largest that fits the desktop; a size that\n"
                 "does not fit is made smaller)")
      // The range is in the description: not in the value's name too.
      ->check(CLI::Range(1, flackershow::max_window_scale).description(""))
      ->type_name("N")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.set_help_flag("-h,--help", "show this help and end");
  app.add_flag("--version", version, "show the version and end");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    tell(app.help(), false);
    return 0;
  } catch (const CLI::ParseError&) {
    return usage_error("--scale takes a number from 1 to " +
                       std::to_string(flackershow::max_window_scale));
  }
  if (const auto left = flackershow::leftover_word(app.remaining())) return usage_error(*left);
  if (version) {
    tell(std::string("flackershow ") + FLACKERSHOW_VERSION + " (win32)\n", false);
    return 0;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    flackershow::Win32Options options;
    if (const int status = parse(argc, argv, options); status >= 0) return status;
    std::string why;
    auto window = flackershow::Win32Host::open(options, why);
    if (!window) {
      report_error("flackershow: " + why);
      return 1;
    }
    return flackershow::run_on_host(*window, report_error);
  } catch (const std::exception& e) {
    report_error(std::string("flackershow: ") + e.what());
    return 1;
  }
}
