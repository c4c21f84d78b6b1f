// What Windows asks of a screensaver on its command line: "/s" full screen,
// "/p N" a preview in window N, "/c" (or nothing) its settings, "/a" a
// password (old Windows only). The letter comes after "/" or "-", in either
// case; the window's number after a space or a colon ("/p:N", "/c:N").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace flackershow {

struct ScreensaverRequest {
  enum class Mode { settings, full_screen, preview, password, unknown };
  Mode mode = Mode::settings;
  std::optional<std::uintptr_t> window;  // a decimal window handle, not 0
};

// `args` without the program's name.
ScreensaverRequest screensaver_request(const std::vector<std::wstring>& args);

}  // namespace flackershow
