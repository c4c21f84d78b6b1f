/*
 * Copies text one decoded character at a time, replacing whatever is not printable with escapes.
 */
#include "utf8/printable.h"

#include "utf8/utf8.h"

namespace flackershow {

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t next = i;
    const auto point = next_code_point(text, next);
    if ((c >= 0x20 && c < 0x7F) || (point && *point >= 0xA0)) {
      // Printable ASCII, or a well-formed character past the C1 controls.
      out.append(text.substr(i, next - i));
      i = next;
      continue;
    }
    static constexpr char hex[] = "0123456789abcdef";
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += {'\\', 'x', hex[c >> 4], hex[c & 15]};
    }
    // Only one byte is escaped per turn, whatever was decoded: U+0085, bytes C2 85, gives
    // \xc2\x85, as its second byte is malformed alone.
    ++i;
  }
  return out;
}

}  // namespace flackershow
