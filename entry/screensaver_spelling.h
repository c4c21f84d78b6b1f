// Screensavers write their display programs' options with one dash
// (XScreenSaver's "-root" and "-window-id ID", xsecurelock's "-root"). These
// are the one-dash words flackershow takes, each for its two-dash option.
#pragma once

#include <array>
#include <string_view>
#include <utility>
#include <vector>

namespace flackershow {

// {one-dash word, the option it stands for}.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 2> screensaver_spellings{
    {{"-root", "--root"}, {"-window-id", "--window-id"}}};

// The command line `argv` with each one-dash word of screensaver_spellings
// replaced by its option, up to a "--" (after which words are not options).
inline std::vector<const char*> with_screensaver_spelling(int argc, const char* const* argv) {
  std::vector<const char*> words(argv, argv + argc);
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string_view word = words[i];
    if (word == "--") break;
    for (const auto& [one_dash, option] : screensaver_spellings) {
      if (word == one_dash) words[i] = option.data();
    }
  }
  return words;
}

}  // namespace flackershow
