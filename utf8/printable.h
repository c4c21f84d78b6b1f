// What a user typed, safe to echo in a message on a terminal.
#pragma once

#include <string>
#include <string_view>

namespace flackershow {

// `text` with control characters (C0, DEL and C1) and bytes that are not
// UTF-8 shown as \n, \t, \r or \xhh; printable UTF-8 stays as it is.
std::string printable(std::string_view text);

}  // namespace flackershow
