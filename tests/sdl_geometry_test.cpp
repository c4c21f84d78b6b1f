/*
 * Checks the arithmetic that puts a 640 x 350 picture into a 4:3 area of a window, and the glyph
 * table for text. The first tests choose a window size or scale from the usable desktop. The next
 * find the centred picture area and the whole-number enlargement that comes before the final
 * fractional stretch. The scaling tests then check how output pixels mix two neighbouring picture
 * pixels, and that redrawing a part gives the same result as redrawing everything. No window is
 * opened; the expected values are constants or come from a second computation.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "picture/font_8x14.h"
#include "picture/geometry.h"
#include "picture/sharp_scaler.h"
#include "services/display.h"

namespace flackershow {
namespace {

// Puts red, green and blue below a full alpha byte, so each pixel is opaque.
std::uint32_t palette_argb(int index) {
  const Rgb& c = palette[index];
  return 0xFF000000u | (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
}

struct WindowCase {
  Size usable;
  Size expected;
};

// The height is a multiple of 350 and the width 4/3 of it, rounded: 700 rows give 933 columns. The
// window also needs room around it: 748 rows are enough for 700 but 747 are not, so 48 are kept
// free.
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

TEST(SdlGeometry, ScaledWindowIsScaleTimes350RowsAt4To3) {
  // The width is rounded to the nearest column: 350 x 4 / 3 = 466.67 gives 467, and 1750 x 4 / 3 =
  // 2333.33 gives 2333. The table needs an entry for each scale up to max_window_scale, as the
  // loop indexes it by scale - 1.
  const Size expected[] = {{467, 350},   {933, 700},   {1400, 1050}, {1867, 1400},
                           {2333, 1750}, {2800, 2100}, {3267, 2450}, {3733, 2800}};
  for (int scale = 1; scale <= max_window_scale; ++scale) {
    EXPECT_EQ(scaled_window_size(scale), expected[scale - 1]) << scale;
  }
}

struct ScaleCase {
  Size usable;
  int asked;
  int expected;
};

// A scale that fits is kept, even if a larger one would fit too. The result does not go below 1,
// so a desktop too small for any scale still gets a window.
TEST(SdlGeometry, AScaleTooBigForTheDesktopIsClampedToTheLargestThatFits) {
  const ScaleCase cases[] = {
      {{1920, 1080}, 1, 1}, {{1920, 1080}, 2, 2}, {{1920, 1080}, 3, 2},
      {{1920, 1080}, 8, 2}, {{2560, 1440}, 3, 3}, {{2560, 1440}, 4, 3},
      {{3840, 2160}, 8, 6}, {{1024, 747}, 2, 1},  {{320, 200}, 1, 1},  // nothing fits: 1
      {{320, 200}, 5, 1},   {{0, 0}, 3, 1},
  };
  for (const ScaleCase& c : cases) {
    EXPECT_EQ(fitting_scale(c.usable, c.asked), c.expected)
        << c.usable.w << "x" << c.usable.h << " asked " << c.asked;
  }
}

// The whole size is the picture enlarged by a whole factor in each direction, before it is
// stretched to the final area.
struct PictureCase {
  Size output;
  Rect picture;
  Size whole;
};

TEST(SdlGeometry, PictureKeeps4To3CentredAndScalesByWholeFactorsFirst) {
  // For 1920 x 1080 the 4:3 area is 1080 x 4 / 3 = 1440 wide, which leaves (1920 - 1440) / 2 = 240
  // on each side. It holds 640 twice and 350 three times, hence 1280 x 1050. A factor is at least
  // 1, even if the output is smaller than the picture.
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
    // The factors come from the picture area and not from the output: 1920 columns would hold 640
    // three times, but the area's 1440 only twice.
    EXPECT_EQ(whole_factor_size({picture.w, picture.h}), c.whole)
        << c.output.w << "x" << c.output.h;
  }
}

TEST(SdlSharpScaling, WholeFactorsAreNearestNeighbour) {
  // 350 rows in 700: each row twice, nothing mixed.
  std::vector<Tap> rows = sharp_taps(350, 700, 700);
  for (int y = 0; y < 700; ++y) EXPECT_EQ(rows[y], (Tap{y / 2, y / 2, 0})) << y;
  std::vector<Tap> same = sharp_taps(640, 640, 640);
  for (int x = 0; x < 640; ++x) EXPECT_EQ(same[x], (Tap{x, x, 0})) << x;
}

TEST(SdlSharpScaling, TheFractionIsLinearBetweenPixelCentres) {
  // 640 columns in 933 (the default window): output x's centre lies at
  // (2x + 1) * 640 / 1866 - 0.5 picture pixels.
  std::vector<Tap> columns = sharp_taps(640, 640, 933);
  EXPECT_EQ(columns[0], (Tap{0, 0, 0}));          // left of the first centre: clamped
  // The weight of the second pixel is in 256ths: 0.529 x 256 is about 135. Half way gives 128.
  EXPECT_EQ(columns[1], (Tap{0, 1, 135}));        // 0.529
  EXPECT_EQ(columns[466], (Tap{319, 320, 128}));  // 319.5, half way
  EXPECT_EQ(columns[932], (Tap{639, 639, 0}));
  // After a whole factor of 2, only the columns that straddle the edge of two
  // enlarged pixels mix: 640 -> 1280 -> 1400 mixes about half as many as
  // plain linear 640 -> 1400.
  auto mixed = [](const std::vector<Tap>& taps) {
    // Besides counting the mixed columns, this checks each list: the source position must not run
    // backwards, and a column may mix only one pixel with itself or its right neighbour.
    int n = 0;
    for (std::size_t x = 0; x < taps.size(); ++x) {
      if (x > 0) {
        EXPECT_LE(taps[x - 1].first, taps[x].first);
      }
      EXPECT_LE(taps[x].second - taps[x].first, 1);
      if (taps[x].second_weight != 0) ++n;
    }
    return n;
  };
  const int sharp = mixed(sharp_taps(640, 1280, 1400));
  const int plain = mixed(sharp_taps(640, 640, 1400));
  EXPECT_GT(sharp, 0);
  // Means that fewer than two thirds as many columns mix, written with integers to avoid a
  // division.
  EXPECT_LT(sharp * 3, plain * 2);
}

TEST(SdlSharpScaling, RedrawingAChangedPartGivesTheFullRedrawsPixels) {
  std::mt19937 random(7);
  std::vector<std::uint32_t> picture(page_pixels);
  for (auto& p : picture) p = palette_argb(random() % 16);
  // The sizes cover no bars, bars at the sides, bars above and below, and an output smaller than
  // the picture.
  for (Size output : {Size{933, 700}, Size{1920, 1080}, Size{800, 1000}, Size{500, 300}}) {
    SharpScaler scaler;
    scaler.set_output(output);
    const Rect all{0, 0, page_width, page_height};
    // The filler differs from the zeros that the full redraw starts from below, so a pixel that
    // scale leaves unwritten makes the two buffers differ.
    std::vector<std::uint32_t> drawn(output.w * output.h, 0x12345678u);
    EXPECT_EQ(scaler.scale(picture.data(), all, drawn.data(), output.w),
              (Rect{0, 0, output.w, output.h}));

    std::vector<std::uint32_t> changed = picture;
    const Rect part{300, 40, 45, 30};
    for (int y = part.y; y < part.y + part.h; ++y) {
      for (int x = part.x; x < part.x + part.w; ++x) changed[y * page_width + x] = 0xFFFFFF55u;
    }
    // Draws only the changed part over the earlier output. Pixels just outside it that mix in its
    // edge must be redrawn too, or the comparison with the full redraw fails.
    Rect touched = scaler.scale(changed.data(), part, drawn.data(), output.w);
    std::vector<std::uint32_t> full(output.w * output.h);
    scaler.scale(changed.data(), all, full.data(), output.w);
    EXPECT_EQ(drawn, full) << output.w << "x" << output.h;
    // The part touched lies in the picture and covers no more than it must.
    Rect picture_area = scaler.picture();
    EXPECT_GE(touched.x, picture_area.x);
    EXPECT_GE(touched.y, picture_area.y);
    // The part is 45 x 30 of 640 x 350 pixels, under one per cent, so a tenth leaves room for the
    // mixed edges but not for a full redraw.
    EXPECT_LT(touched.w * touched.h, output.w * output.h / 10);
    // The bars are black.
    if (picture_area.x > 0) {
      EXPECT_EQ(full[output.h / 2 * output.w], 0xFF000000u);
    }
    if (picture_area.y > 0) {
      EXPECT_EQ(full[output.w / 2], 0xFF000000u);
    }
  }
}

TEST(SdlFont, GlyphsStandForCodePage437Bytes) {
  auto lit = [](const Glyph& glyph) {
    int n = 0;
    // Each byte is one row of the glyph with a bit for each pixel, so the sum of the set bits is
    // the number of lit pixels.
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
  // Code page 437 has a house sign at 0x7F, where ASCII has the delete control, so the table
  // cannot simply repeat ASCII up to there.
  EXPECT_EQ(cp437_code_points[0x7F], u'\u2302');
}

}  // namespace
}  // namespace flackershow
