/*
 * Reads the mode and the optional window number from a screensaver's arguments. Only the first
 * letter after the / or - chooses the mode; what follows it, or else the next argument, is tried
 * as the window.
 */
#include "entry/screensaver_request.h"

#include <cwctype>

namespace flackershow {

namespace {

std::optional<std::uintptr_t> window_number(const std::wstring& text) {
  // Nineteen digits always fit a 64-bit uintptr_t, so the sum below cannot wrap there; twenty
  // might not.
  if (text.empty() || text.size() > 19 ||
      text.find_first_not_of(L"0123456789") != std::wstring::npos) {
    return std::nullopt;
  }
  std::uintptr_t value = 0;
  for (const wchar_t digit : text) value = value * 10 + static_cast<std::uintptr_t>(digit - L'0');
  if (value == 0) return std::nullopt;
  return value;
}

}  // namespace

ScreensaverRequest screensaver_request(const std::vector<std::wstring>& args) {
  using Mode = ScreensaverRequest::Mode;
  if (args.empty()) return {};
  const std::wstring& word = args.front();
  if (word.size() < 2 || (word[0] != L'/' && word[0] != L'-')) return {Mode::unknown, {}};
  Mode mode = Mode::unknown;
  switch (std::towlower(static_cast<wint_t>(word[1]))) {
    case L's':
      mode = Mode::full_screen;
      break;
    case L'p':
      mode = Mode::preview;
      break;
    case L'c':
      mode = Mode::settings;
      break;
    case L'a':
      mode = Mode::password;
      break;
    default:
      return {Mode::unknown, {}};
  }
  std::wstring rest = word.substr(2);
  if (!rest.empty() && rest[0] == L':') rest.erase(0, 1);
  // "/p:123" leaves "123" here, while "/p 123" leaves nothing and takes the next argument.
  if (rest.empty() && args.size() > 1) rest = args[1];
  return {mode, window_number(rest)};
}

}  // namespace flackershow
