// The text screen's font: one 8 x 14 glyph per byte, the bytes read as code
// page 437. Glyphs of Terminus Font (SIL Open Font License 1.1, FONT-LICENSE),
// converted by scripts/make-font.
#pragma once

#include <array>
#include <cstdint>

namespace flackershow {

inline constexpr int glyph_width = 8;
inline constexpr int glyph_height = 14;

// The rows of a glyph from the top, leftmost pixel in the most significant bit.
using Glyph = std::array<std::uint8_t, glyph_height>;

extern const std::array<Glyph, 256> font_8x14;

// The Unicode character code page 437 shows for each byte (0 for byte 0).
extern const std::array<char16_t, 256> cp437_code_points;

}  // namespace flackershow
