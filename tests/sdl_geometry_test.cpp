#include <gtest/gtest.h>

#include "hosts/sdl/font_8x14.h"
#include "hosts/sdl/geometry.h"

namespace flackershow {
namespace {

struct WindowCase {
  Size usable;
  Size expected;
};

TEST(SdlGeometry, DefaultWindowIsTheLargestWholeMultipleOf350Rows) {
  const WindowCase cases[] = {
      {{1920, 1080}, {933, 700}},    // 1050 rows and a title bar do not fit
      {{1920, 1040}, {933, 700}},    // a panel takes some rows
      {{2560, 1440}, {1400, 1050}},  // 3 x 350
      {{2560, 1400}, {1400, 1050}},
      {{3840, 2160}, {2800, 2100}},  // 6 x 350
      {{1366, 768}, {933, 700}},
      {{1024, 748}, {933, 700}},
      {{1024, 747}, {640, 480}},
      {{948, 1080}, {640, 480}},  // 933 columns and the borders do not fit
      {{800, 600}, {640, 480}},
      {{320, 200}, {640, 480}},  // nothing fits: the smallest usual
                                 // size
      {{0, 0}, {640, 480}},
  };
  for (const WindowCase& c : cases) {
    EXPECT_EQ(default_window_size(c.usable), c.expected) << c.usable.w << "x" << c.usable.h;
  }
}

struct PictureCase {
  Size output;
  Rect picture;
  Size whole;
};

TEST(SdlGeometry, PictureKeeps4To3CentredAndScalesByWholeFactorsFirst) {
  const PictureCase cases[] = {
      {{933, 700}, {0, 0, 933, 700}, {640, 700}},  // the default window
      {{1400, 1050}, {0, 0, 1400, 1050}, {1280, 1050}},
      {{1920, 1080}, {240, 0, 1440, 1080}, {1280, 1050}},  // bars left and right
      {{800, 1000}, {0, 200, 800, 600}, {640, 350}},       // bars above and below
      {{1866, 1400}, {0, 0, 1866, 1400}, {1280, 1400}},    // HiDPI: twice 933 x 700
      {{640, 480}, {0, 0, 640, 480}, {640, 350}},
      {{320, 240}, {0, 0, 320, 240}, {640, 350}},  // smaller than the picture
      {{1, 1}, {0, 0, 1, 1}, {640, 350}},
      {{0, 0}, {0, 0, 0, 0}, {640, 350}},
  };
  for (const PictureCase& c : cases) {
    Rect picture = picture_rect(c.output);
    EXPECT_EQ(picture, c.picture) << c.output.w << "x" << c.output.h;
    EXPECT_EQ(whole_factor_size({picture.w, picture.h}), c.whole)
        << c.output.w << "x" << c.output.h;
  }
}

TEST(SdlFont, GlyphsStandForCodePage437Bytes) {
  auto lit = [](const Glyph& glyph) {
    int n = 0;
    for (std::uint8_t row : glyph) n += __builtin_popcount(row);
    return n;
  };
  EXPECT_EQ(lit(font_8x14[' ']), 0);
  EXPECT_EQ(lit(font_8x14[0]), 0);
  for (int c = '!'; c <= '~'; ++c) EXPECT_GT(lit(font_8x14[c]), 0) << c;
  EXPECT_NE(font_8x14['>'], font_8x14['<']);
  Glyph full_block;
  full_block.fill(0xFF);
  EXPECT_EQ(font_8x14[0xDB], full_block);
  EXPECT_EQ(cp437_code_points['A'], u'A');
  EXPECT_EQ(cp437_code_points[0x84], u'\u00E4');
  EXPECT_EQ(cp437_code_points[0xC4], u'\u2500');
  EXPECT_EQ(cp437_code_points[0x7F], u'\u2302');
}

}  // namespace
}  // namespace flackershow
