// What terminfo says of a terminal type, apart from the rest of the host:
// <term.h> defines a macro for every capability's name.
#pragma once

#include <optional>

namespace flackershow {

struct TerminfoEntry {
  int colours;             // -1 where it gives none
  bool back_colour_erase;  // bce: clearing fills with the current background
};

// The entry for the terminal type `term`; nullopt where there is none.
std::optional<TerminfoEntry> terminfo_entry(const char* term);

}  // namespace flackershow
