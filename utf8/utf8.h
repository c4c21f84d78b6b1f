// The one UTF-8 decoder of the tree: well-formed sequences only (no overlong
// forms, no surrogates, nothing past U+10FFFF), as RFC 3629 defines them.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace flackershow {

// The code point of the sequence at `text[at]`, and `at` moved past it; none
// for a malformed or cut-off sequence, with `at` moved past its first byte.
// `at` must be less than `text.size()`.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& at);

}  // namespace flackershow
