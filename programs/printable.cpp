/*
 * Copies text while replacing control bytes and malformed UTF-8 with visible escapes. At each
 * position it tries plain ASCII, then a whole UTF-8 sequence, and otherwise escapes a single byte
 * and goes on with the next.
 */
#include "programs/printable.h"

#include <cstdint>

namespace flackershow {

namespace {

// The length of the UTF-8 sequence at the start of `text` if it encodes a
// printable character beyond ASCII (U+00A0 on), else 0.
std::size_t printable_utf8(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // Needs at least one byte in `text`, which the loop in printable() ensures.
  const unsigned lead = byte(0);
  std::size_t length = 0;
  std::uint32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(i) & 0x3F);
  }
  // Indexed by length, this refuses code points written longer than necessary. For two bytes the
  // limit is 0xA0, which also keeps out the controls from U+0080: C2 85 decodes to 0x85, gets 0,
  // and comes out as \xc2\x85.
  const std::uint32_t least[] = {0, 0, 0xA0, 0x800, 0x10000};
  if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
      ++i;
    } else if (std::size_t n = printable_utf8(text.substr(i)); n != 0) {
      out.append(text.substr(i, n));
      i += n;
    } else {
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
      ++i;
    }
  }
  return out;
}

}  // namespace flackershow
