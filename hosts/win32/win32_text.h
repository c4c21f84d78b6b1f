// Windows' UTF-16 and the program's UTF-8, one into the other.
#pragma once

#include <string>
#include <string_view>

namespace flackershow {

std::wstring wide(std::string_view utf8);
// Lone surrogates become U+FFFD.
std::string narrow(std::wstring_view utf16);

}  // namespace flackershow
