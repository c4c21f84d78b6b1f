/*
 * Redraws the text screen by comparing each cell with a copy of what the terminal shows, which
 * must be accurate on entry or stale cells stay.
 */
#include "hosts/terminal/terminal_text.h"

namespace flackershow {
namespace {

char32_t text_glyph(std::uint8_t character) {
  // A control byte sent as is would be acted on, not drawn.
  if (character == 0) return U' ';
  if (character < 32 || character > 126) return U'?';
  return character;
}

}  // namespace

void draw_text_cells(const TextScreen& text, TextScreen& shown, const CellArea& area,
                     CellWriter& writer, std::string& out) {
  for (int row = 0; row < text_rows; ++row) {
    for (int column = 0; column < text_columns; ++column) {
      const std::size_t i = static_cast<std::size_t>(row * text_columns + column);
      if (text[i] == shown[i]) continue;
      // Bit 7 is dropped: attribute 0x9E gives foreground 14, background 1.
      const std::uint32_t fg = writer.colour(text[i].attribute & 15);
      writer.put(area.row + row, area.column + column, text_glyph(text[i].character), &fg,
                 writer.colour((text[i].attribute >> 4) & 7), out);
      shown[i] = text[i];
    }
  }
}

}  // namespace flackershow
