// flackershow.scr: the candle as a Windows screensaver, started as Windows
// starts screensavers: /s full screen on every monitor, /p HWND in the
// settings dialog's preview window, /c (or nothing) its settings, here a
// small box saying what it is. The letter may come after - as well as /, in
// either case, its window after a space or a colon.
#include <windows.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "entry/run.h"
#include "entry/screensaver_request.h"
#include "hosts/win32/win32_host.h"
#include "hosts/win32/win32_text.h"

namespace {

using Mode = flackershow::ScreensaverRequest::Mode;

constexpr const wchar_t* about =
    L"flackershow " FLACKERSHOW_VERSION
    L"\n\n"
    L"A candle burning down, as a screensaver. It has no settings: the candle "
    L"burns at the PC clock's 18.2 frames a second on every monitor, and a key, "
    L"a click or a moved mouse ends it.";

int show_about(std::optional<std::uintptr_t> owner) {
  HWND window = owner ? reinterpret_cast<HWND>(*owner) : nullptr;
  if (window && !IsWindow(window)) window = nullptr;
  MessageBoxW(window, about, L"flackershow screensaver", MB_OK | MB_ICONINFORMATION);
  return 0;
}

void report(const std::string& line) {
  MessageBoxW(nullptr, flackershow::wide(line).c_str(), L"flackershow screensaver",
              MB_OK | MB_ICONERROR);
}

int run_screensaver() {
  // Windows may start the screensaver again while it runs: one is enough.
  HANDLE running = CreateMutexW(nullptr, TRUE, L"Local\\flackershow.scr");
  if (running && GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(running);
    return 0;
  }
  std::string why;
  auto host = flackershow::Win32Host::open_screensaver(why);
  int status = 1;
  if (host) {
    status = flackershow::run_on_host(*host, report, flackershow::Start::burning);
  } else {
    report("flackershow: " + why);
  }
  if (running) CloseHandle(running);
  return status;
}

int run_preview(std::uintptr_t parent) {
  std::string why;
  auto host = flackershow::Win32Host::open_preview(parent, why);
  if (!host) return 1;  // the dialog's preview is gone already: nobody to tell
  return flackershow::run_on_host(
      *host, [](const std::string&) {}, flackershow::Start::burning);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  try {
    const auto asked = flackershow::screensaver_request({argv + std::min(argc, 1), argv + argc});
    switch (asked.mode) {
      case Mode::full_screen:
        return run_screensaver();
      case Mode::preview:
        if (!asked.window) {
          report("flackershow: /p needs the number of the window to draw the preview in");
          return 2;
        }
        return run_preview(*asked.window);
      case Mode::password:  // only old Windows asked a screensaver for one
        return 0;
      case Mode::settings:
        return show_about(asked.window);
      case Mode::unknown:
        break;
    }
    report("flackershow: the screensaver takes /s, /p WINDOW or /c, not '" +
           flackershow::narrow(argv[1]) + "'");
    return 2;
  } catch (const std::exception& e) {
    report(std::string("flackershow: ") + e.what());
    return 1;
  }
}
