/*
 * Expands character cells into pixels through one pointer that advances in page order, so each
 * text row is walked once per glyph line.
 */
#include "picture/text_pixels.h"

#include "picture/font_8x14.h"

namespace flackershow {

// These two equalities make the unchecked pointer stop exactly at the page's end.
static_assert(text_columns * glyph_width == page_width);
static_assert(text_rows * glyph_height == page_height);

void draw_text_screen(const TextScreen& text, Page& out) {
  std::uint8_t* to = out.data();
  for (int row = 0; row < text_rows; ++row) {
    for (int line = 0; line < glyph_height; ++line) {
      for (int column = 0; column < text_columns; ++column) {
        const TextCell& cell = text[row * text_columns + column];
        const std::uint8_t ink = cell.attribute & 15;
        // Attribute 0x1F gives ink 15 on paper 1; bit 7 is ignored, so 0x9F looks the same.
        const std::uint8_t paper = (cell.attribute >> 4) & 7;
        const std::uint8_t bits = font_8x14[cell.character][line];
        for (int x = 0; x < glyph_width; ++x) *to++ = (bits & (0x80 >> x)) ? ink : paper;
      }
    }
  }
}

}  // namespace flackershow
