// The title page as a picture: the program's own title page, drawn with the
// window's 8 x 14 font, read back cell by cell against the text screen: each
// cell's 8 x 14 pixels are its character's glyph in its ink on its paper; and
// at 4:3 it samples back to the same page.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "picture/font_8x14.h"
#include "picture/scale.h"
#include "picture/text_pixels.h"
#include "tests/support/headless_run.h"

namespace flackershow {
namespace {

// The text screen as Space ends the title page.
TextScreen title_page() { return testing::collect_pages(0).title; }

// What is wrong with the cell at `row`, `column` of `picture`, or "".
std::string cell_fault(const TextScreen& text, const Page& picture, int row, int column) {
  const TextCell& cell = text[row * text_columns + column];
  const std::uint8_t ink = cell.attribute & 15, paper = (cell.attribute >> 4) & 7;
  const Glyph& glyph = font_8x14[cell.character];
  for (int line = 0; line < glyph_height; ++line) {
    for (int x = 0; x < glyph_width; ++x) {
      const int y = row * glyph_height + line;
      const std::uint8_t want = (glyph[line] & (0x80 >> x)) ? ink : paper;
      const std::uint8_t got = picture[y * page_width + column * glyph_width + x];
      if (got != want) {
        return "pixel (" + std::to_string(x) + ", " + std::to_string(line) + ") is " +
               std::to_string(got) + ", not " + std::to_string(want);
      }
    }
  }
  return "";
}

TEST(TitlePicture, EachCellIsItsCharactersGlyphInItsColours) {
  const TextScreen text = title_page();
  std::set<std::uint8_t> characters, attributes;
  for (const TextCell& cell : text) {
    characters.insert(cell.character);
    attributes.insert(cell.attribute);
  }
  ASSERT_GT(characters.size(), 10u) << "the title page has text";
  auto picture = std::make_unique<Page>();
  draw_text_screen(text, *picture);
  for (int row = 0; row < text_rows; ++row) {
    for (int column = 0; column < text_columns; ++column) {
      const std::string fault = cell_fault(text, *picture, row, column);
      EXPECT_EQ(fault, "") << "row " << row + 1 << ", column " << column + 1 << " ('"
                           << text[row * text_columns + column].character << "')";
    }
  }
}

TEST(TitlePicture, At43ItSamplesBackToThePage) {
  auto picture = std::make_unique<Page>();
  draw_text_screen(title_page(), *picture);
  const PageScale& scale = aspect_scale();
  std::vector<std::uint8_t> big(std::size_t{aspect_width} * aspect_height);
  scale.scale(*picture, big.data());
  for (int y = 0; y < page_height; ++y) {
    const int oy = (2 * y + 1) * aspect_height / (2 * page_height);
    for (int x = 0; x < page_width; ++x) {
      ASSERT_EQ(big[static_cast<std::size_t>(oy) * aspect_width + 2 * x + 1],
                (*picture)[y * page_width + x])
          << x << ", " << y;
    }
  }
}

}  // namespace
}  // namespace flackershow
