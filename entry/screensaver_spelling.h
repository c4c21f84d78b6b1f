// Screensavers write their display programs' options with one dash
// (XScreenSaver's "-root" and "-window-id ID", xsecurelock's "-root"). These
// are the one-dash words flackershow takes, each for its two-dash option.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace flackershow {

// {one-dash word, the option it stands for}.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 2> screensaver_spellings{
    {{"-root", "--root"}, {"-window-id", "--window-id"}}};

// Replaces each one-dash word of screensaver_spellings in the command line
// `words` (in order, without the program's name) by its option, up to a "--"
// (after which words are not options).
inline void use_screensaver_spelling(std::vector<std::string>& words) {
  for (std::string& word : words) {
    if (word == "--") break;
    for (const auto& [one_dash, option] : screensaver_spellings) {
      if (word == one_dash) word = option;
    }
  }
}

}  // namespace flackershow
