/*
 * Decodes one UTF-8 sequence per call, so a caller can walk a text by passing the same index
 * again.
 */
#include "utf8/utf8.h"

namespace flackershow {

std::optional<char32_t> next_code_point(std::string_view text, std::size_t& at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned lead = byte(at);
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  std::size_t length = 0;
  char32_t point = 0;
  // C0 and C1 could only start overlong forms, so they keep length 0 and fail below.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, point = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, point = lead & 0x07;
  }
  if (length == 0 || text.size() - at < length) {
    ++at;
    return std::nullopt;
  }
  for (std::size_t k = 1; k < length; ++k) {
    // Skipping just the lead lets the offending byte start the next call: in E2 41, the 41 still
    // decodes.
    if ((byte(at + k) & 0xC0) != 0x80) {
      ++at;
      return std::nullopt;
    }
    point = point << 6 | (byte(at + k) & 0x3F);
  }
  // Indexed by length: E0 80 80 gives 0, below 0x800, and is refused.
  static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (point < least[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
    ++at;
    return std::nullopt;
  }
  at += length;
  return point;
}

}  // namespace flackershow
