// The pictures the machine shows: the 80 x 25 text screen and the 640 x 350
// graphics pages, with the 16-colour palette they are shown in.
#pragma once

#include <array>
#include <cstdint>

namespace flackershow {

inline constexpr int text_columns = 80;
inline constexpr int text_rows = 25;
inline constexpr std::uint8_t text_attribute = 7;  // light grey on black

struct TextCell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = text_attribute;
  bool operator==(const TextCell&) const = default;
};

// Row after row, 80 cells each; row 1 of the program is index 0.
using TextScreen = std::array<TextCell, text_columns * text_rows>;

inline constexpr int page_width = 640;
inline constexpr int page_height = 350;
inline constexpr int page_pixels = page_width * page_height;

// One colour index 0-15 per pixel, row after row from the top left.
using Page = std::array<std::uint8_t, page_pixels>;

struct Rgb {
  std::uint8_t r, g, b;
};

// The EGA default palette, never changed.
inline constexpr std::array<Rgb, 16> palette = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

}  // namespace flackershow
