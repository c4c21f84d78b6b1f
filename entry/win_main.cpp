// flackershow.exe: the candle in a window on Windows.
//
// A Windows program (no console of its own): started from a console, it
// writes its help, version and errors there (the parent's console, attached
// to); started from Explorer, it shows them in message boxes. Its words come
// as UTF-16 (wmain) and are UTF-8 from there on.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cli/help_text.h"
#include "entry/command_line.h"
#include "entry/run.h"
#include "hosts/win32/win32_host.h"
#include "hosts/win32/win32_text.h"

namespace {

using flackershow::wide;

// Where text for the user goes: the standard streams the process was given
// (a pipe, a file), the console of the program that started it, or, with
// neither, message boxes.
class Output {
 public:
  Output()
      : out_(usable(GetStdHandle(STD_OUTPUT_HANDLE))),
        err_(usable(GetStdHandle(STD_ERROR_HANDLE))) {}

  // Writes `text` to standard output or error; false when there is neither
  // a stream nor a console to write to.
  bool write(const std::string& text, bool error) {
    if (!error ? !out_ : !err_) attach();
    const HANDLE stream = error ? err_ : out_;
    if (!stream) return false;
    DWORD mode = 0;
    if (GetConsoleMode(stream, &mode)) {
      // A console takes UTF-16; there, line ends are the console's own.
      const std::wstring units = wide(text);
      DWORD written = 0;
      return WriteConsoleW(stream, units.data(), static_cast<DWORD>(units.size()), &written,
                           nullptr) != 0;
    }
    // A pipe or a file: UTF-8, lines ended as on Windows.
    std::string bytes;
    for (const char c : text) {
      if (c == '\n') bytes += '\r';
      bytes += c;
    }
    DWORD written = 0;
    return WriteFile(stream, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
  }

  // Writes `text` where it can, else shows it in a message box.
  void tell(const std::string& text, bool error) {
    if (write(text, error)) return;
    MessageBoxW(nullptr, wide(flackershow::help_as_list(text)).c_str(), L"flackershow",
                MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION));
  }

 private:
  // The console of the program that started this one, if any, for what
  // has no stream of its own. Only once there is something to write: a
  // process attached to a console also gets its Ctrl+C, which would end a
  // window started from cmd long after the prompt came back.
  void attach() {
    if (attached_) return;
    attached_ = true;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    const HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) return;
    if (!out_) out_ = console;
    if (!err_) err_ = console;
  }
  static HANDLE usable(HANDLE handle) {
    return handle == nullptr || handle == INVALID_HANDLE_VALUE ? nullptr : handle;
  }
  HANDLE out_ = nullptr;
  HANDLE err_ = nullptr;
  bool attached_ = false;
};

// The words of the command line as UTF-8, the program's name left out.
std::vector<std::string> words(int argc, wchar_t** argv) {
  std::vector<std::string> result;
  for (int i = 1; i < argc; ++i) result.push_back(flackershow::narrow(argv[i]));
  return result;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  Output output;
  // A run-time error is written where it can be, and shown in a box where
  // nobody would read it: a window that vanished needs its reason shown.
  const auto report_error = [&output](const std::string& line) { output.tell(line + "\n", true); };
  try {
    flackershow::CommandLine options;
    const flackershow::Reply parsed =
        flackershow::parse_command_line(words(argc, argv), {true, "win32", nullptr}, options);
    if (!parsed.run) {
      output.tell(parsed.text, parsed.error);
      return parsed.status;
    }
    std::string why;
    auto window = flackershow::Win32Host::open(options.window, why);
    if (!window) {
      report_error("flackershow: " + why);
      return 1;
    }
    return flackershow::run_on_host(*window, report_error, options.start);
  } catch (const std::exception& e) {
    report_error(std::string("flackershow: ") + e.what());
    return 1;
  }
}
