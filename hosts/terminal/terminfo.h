// What terminfo says of a terminal type, apart from the rest of the host:
// <term.h> defines a macro for every capability's name.
#pragma once

#include <optional>

namespace flackershow {

// The colours terminfo gives the terminal type `term` (-1 where it gives
// none); nullopt where there is no entry for it.
std::optional<int> terminfo_colours(const char* term);

}  // namespace flackershow
