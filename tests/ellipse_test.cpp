// Ellipses, arcs and flood fill: the radii, the rasteriser's pixels, the arc
// test, and 4-connected fills of any size.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "services/screen.h"
#include "test_support.h"

namespace flackershow {
namespace {

using testing::error_code;
using testing::GraphicsFixture;
using testing::lit_points;
using testing::picture;
using testing::Point;

constexpr double pi = std::numbers::pi;

// Leaves colour and aspect unset, so these arcs use the ink and the default aspect.
EllipseOptions arc(double start, double end) { return {.arc = Arc{start, end}}; }

struct Extent {
  // The limits start inside out, so the first point sets all four. An empty set keeps 640, 350,
  // -1, -1, which no drawn figure can match.
  int x0 = page_width, y0 = page_height, x1 = -1, y1 = -1;
  bool operator==(const Extent&) const = default;
};
Extent extent(const std::set<Point>& points) {
  Extent e;
  for (auto [x, y] : points) {
    e.x0 = std::min(e.x0, x), e.y0 = std::min(e.y0, y);
    e.x1 = std::max(e.x1, x), e.y1 = std::max(e.y1, y);
  }
  return e;
}

TEST(Ellipse, RadiiWithTheDefaultAspect) {
  struct Case {
    double r;
    int ry;
    std::size_t pixels;
  };
  // The vertical radius is 0.73 * r rounded to nearest: 13 gives 9.49 and so 9, 15 gives 10.95 and
  // so 11, 20 gives 14.6 and so 15. The pixel counts pin the outline as well, which the extent
  // alone would not.
  const Case cases[] = {{2, 1, 8},    {3, 2, 12},    {7, 5, 36},     {13, 9, 64}, {15, 11, 76},
                        {18, 13, 88}, {20, 15, 100}, {100, 73, 496}, {2.0f, 1, 8}};
  GraphicsFixture f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.r);
    f.screen().clear_page();
    f.screen().draw_ellipse(320, 175, c.r);
    const auto lit = lit_points(f.page());
    const int rx = static_cast<int>(c.r);
    EXPECT_EQ(extent(lit), (Extent{320 - rx, 175 - c.ry, 320 + rx, 175 + c.ry}));
    EXPECT_EQ(lit.size(), c.pixels);
  }
}

TEST(Ellipse, RadiusSevenPicture) {
  GraphicsFixture f;
  f.screen().draw_ellipse(10, 10, 7, {.colour = 20});  // colour 4
  EXPECT_EQ(picture(f.page(), 2, 4, 18, 16), (std::vector<std::string>{
                                                 ".................",
                                                 "......44444......",
                                                 "....44.....44....",
                                                 "..44.........44..",
                                                 "..4...........4..",
                                                 ".4.............4.",
                                                 ".4.............4.",
                                                 ".4.............4.",
                                                 "..4...........4..",
                                                 "..44.........44..",
                                                 "....44.....44....",
                                                 "......44444......",
                                                 ".................",
                                             }));
  // The picture shows only part of the page; the total proves that nothing was drawn elsewhere.
  EXPECT_EQ(f.lit_pixels(), 36);
}

TEST(Ellipse, AspectOneAndAHalf) {
  GraphicsFixture f;
  f.screen().set_ink(14);
  // With an aspect above 1 the radius given is the vertical one and the horizontal one shrinks: 3
  // / 1.5 = 2. The figure is therefore 5 pixels wide and 7 high around (2, 3).
  f.screen().draw_ellipse(2, 3, 3, {.aspect = 1.5f});
  EXPECT_EQ(picture(f.page(), 0, 0, 5, 7), (std::vector<std::string>{
                                               ".EEE..",
                                               "E...E.",
                                               "E...E.",
                                               "E...E.",
                                               "E...E.",
                                               "E...E.",
                                               ".EEE..",
                                               "......",
                                           }));
  EXPECT_EQ(f.lit_pixels(), 16);
}

TEST(Ellipse, RadiusZeroCountsAsOne) {
  GraphicsFixture f;
  // Both radii are raised to at least 1, so radius 0 lights the same four neighbours of the centre
  // as radius 1, and not the centre itself.
  f.screen().draw_ellipse(10, 10, 0);
  EXPECT_EQ(lit_points(f.page()), (std::set<Point>{{9, 10}, {10, 9}, {10, 11}, {11, 10}}));
  f.screen().clear_page();
  f.screen().draw_ellipse(10, 10, 1);
  EXPECT_EQ(lit_points(f.page()), (std::set<Point>{{9, 10}, {10, 9}, {10, 11}, {11, 10}}));
}

TEST(Ellipse, CentreOffTheScreenDrawsTheOnScreenPixels) {
  GraphicsFixture f;
  f.screen().draw_ellipse(310, 175, 20);
  std::set<Point> shifted;
  for (auto [x, y] : lit_points(f.page())) {
    // The part of the ellipse around x = 310 that lies at 320 or beyond, moved left by 320, is
    // what an ellipse around x = -10 should leave on the screen.
    if (x >= 320) shifted.insert({x - 320, y});
  }
  ASSERT_FALSE(shifted.empty());
  f.screen().clear_page();
  f.screen().draw_ellipse(-10, 175, 20);
  EXPECT_EQ(lit_points(f.page()), shifted);

  f.screen().clear_page();
  // The centres are the extreme 16-bit values, so centre plus offset leaves that range, as in
  // 32767 + 4000. Such a sum must not wrap round and light pixels on the screen. Both radii are
  // small enough for the rasteriser's own arithmetic.
  f.screen().draw_ellipse(-32768, 32767, 100);
  f.screen().draw_ellipse(32767, -32768, 4000, arc(1, 2));
  EXPECT_EQ(f.lit_pixels(), 0);
}

TEST(Ellipse, BadArgumentsAreErrorFive) {
  GraphicsFixture f;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(error_code([&] { f.screen().draw_ellipse(100, 100, -1); }), 5);
  // -0.4 would round to a valid radius of 0, so the sign has to be tested before the rounding.
  EXPECT_EQ(error_code([&] { f.screen().draw_ellipse(100, 100, -0.4); }), 5);
  EXPECT_EQ(error_code([&] { f.screen().draw_ellipse(100, 100, 5, {.aspect = -1}); }), 5);
  EXPECT_EQ(error_code([&] { f.screen().draw_ellipse(100, 100, 5, {.aspect = nan}); }), 5);
  EXPECT_EQ(f.lit_pixels(), 0);
}

// The rasteriser's 32-bit arithmetic: the largest radii that still fit, and
// the smallest that overflow, for each place the overflow comes first.
TEST(Ellipse, ArithmeticOverflowIsErrorSix) {
  struct Case {
    double r;
    double aspect;
    int error;
  };
  // The cases come in pairs on either side of a limit. For the first, 100 * 4634 * 4634 =
  // 2,147,395,600 still fits a signed 32-bit integer, whose largest value is 2,147,483,647, while
  // 100 * 4635 * 4635 = 2,148,322,500 does not.
  const Case cases[] = {
      {4634, default_aspect, 0},
      {4635, default_aspect, 6},  // 100 * m * m
      {3276, 0, 0},
      {3277, 0, 6},  // 2 * B * ry, ry = 1
      {2675, 1e4f, 0},
      {2676, 1e4f, 6},  // S + 2 * A, rx = 1
      {32767, default_aspect, 6},
      {40000, default_aspect, 6},  // beyond 16 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "r " << c.r << " aspect " << c.aspect);
    GraphicsFixture f;
    EXPECT_EQ(error_code([&] { f.screen().draw_ellipse(320, 175, c.r, {.aspect = c.aspect}); }),
              c.error);
  }
  // The flat ellipse of radius 3276 covers rows 174 and 176.
  GraphicsFixture f;
  // Aspect 0 gives a vertical radius of 0, raised to 1. The curve meets row 175 only near its two
  // ends, 3276 pixels from the centre and far off the screen, so just the rows above and below
  // show, at full width.
  f.screen().draw_ellipse(320, 175, 3276, {.aspect = 0});
  EXPECT_EQ(extent(lit_points(f.page())), (Extent{0, 174, 639, 176}));
}

TEST(Arc, LowerHalfOfRadiusSeven) {
  GraphicsFixture f;
  // Angles run counterclockwise while y grows downwards, so going from about pi to about 2 pi
  // passes through the bottom. Both end points round to row 17, at offsets (-7, 0) and (7, 0), and
  // those pixels belong to the arc.
  f.screen().draw_ellipse(7, 17, 7, arc(3.141f, 6.282f));
  EXPECT_EQ(picture(f.page(), 0, 16, 14, 23), (std::vector<std::string>{
                                                  "...............",
                                                  "F.............F",
                                                  "F.............F",
                                                  ".F...........F.",
                                                  ".FF.........FF.",
                                                  "...FF.....FF...",
                                                  ".....FFFFF.....",
                                                  "...............",
                                              }));
  EXPECT_EQ(f.lit_pixels(), 19);  // nothing above row 17
}

TEST(Arc, AnglesBeyondTwoPiWrap) {
  GraphicsFixture f;
  f.screen().draw_ellipse(7, 17, 7, arc(3, 6.5f));
  const auto beyond = lit_points(f.page());
  f.screen().clear_page();
  // 6.5 - 2 pi is about 0.217, whose end point is 7 * 0.977 = 6.8 across and 5 * 0.215 = 1.1 up,
  // so (7, -1) after rounding. Both calls must stop at that pixel.
  f.screen().draw_ellipse(7, 17, 7, arc(3, static_cast<float>(6.5f - 2 * pi)));
  EXPECT_EQ(lit_points(f.page()), beyond);
  // From (-7, -1) round the bottom to (7, -1).
  EXPECT_EQ(picture(f.page(), 0, 15, 14, 23), (std::vector<std::string>{
                                                  "...............",
                                                  "F.............F",
                                                  "F.............F",
                                                  "F.............F",
                                                  ".F...........F.",
                                                  ".FF.........FF.",
                                                  "...FF.....FF...",
                                                  ".....FFFFF.....",
                                                  "...............",
                                              }));
  EXPECT_EQ(beyond.size(), 21u);
  // No range check: any angle is a direction.
  EXPECT_EQ(error_code([&] { f.screen().draw_ellipse(7, 17, 7, arc(1e10, -1e10)); }), 0);
}

TEST(Arc, PlateArcEndsBeforeItsEndPoint) {
  GraphicsFixture f;
  f.screen().draw_ellipse(319, 247, 100);
  const auto whole = lit_points(f.page());
  f.screen().clear_page();
  f.screen().draw_ellipse(319, 247, 100, arc(3.4f, 5.95f));
  const auto part = lit_points(f.page());

  // The computed end point is not a pixel of this ellipse, so an arc that stopped only on meeting
  // its exact end point would run on past it.
  EXPECT_FALSE(whole.contains({319 + 95, 247 + 24}));  // the end point's offset
  // std::includes needs both ranges sorted, which iterating a std::set guarantees.
  EXPECT_TRUE(std::includes(whole.begin(), whole.end(), part.begin(), part.end()));
  EXPECT_EQ(part.size(), 206u);
  EXPECT_EQ(extent(part), (Extent{222, 266, 413, 247 + 73}));
  // Nothing beyond either end: above row 266 on the left, row 271 on the right.
  for (auto [x, y] : part) {
    EXPECT_GE(y, x < 319 ? 266 : 271) << x << "," << y;
  }
  // The start point, at offset (-97, 19), is on the ellipse and is drawn. On the right the last
  // pixel is (94, 24), in the end point's row but one column inside it; (95, 22), further along
  // the curve, must stay dark.
  EXPECT_TRUE(part.contains({222, 266}));
  EXPECT_TRUE(part.contains({413, 271}));
  EXPECT_FALSE(part.contains({414, 269}));
}

TEST(Arc, ThroughAngleZero) {
  GraphicsFixture f;
  // The start angle is greater than the end angle, so the arc has to pass through 0. Treating this
  // as an empty range would draw nothing.
  f.screen().draw_ellipse(100, 100, 20, arc(6.0, 0.5));
  // From (19, 4) up through (20, 0) to (18, -7).
  EXPECT_EQ(lit_points(f.page()), (std::set<Point>{{118, 93},
                                                   {118, 94},
                                                   {119, 95},
                                                   {119, 96},
                                                   {120, 97},
                                                   {120, 98},
                                                   {120, 99},
                                                   {120, 100},
                                                   {120, 101},
                                                   {120, 102},
                                                   {120, 103},
                                                   {119, 104}}));
}

// Two angles with the same end point give a single pixel or the whole ellipse.
TEST(Arc, SameEndPoints) {
  struct Case {
    double s, e;
    bool single;
  };
  // The order of the angles decides. From 0 to 0.05 is a tiny step and gives one pixel; from 0.05
  // to 0 goes nearly all the way round and gives the whole ellipse. With angles of equal size the
  // sign matters: 2 to -2 is expected to give one pixel, -2 to 2 the whole.
  const Case cases[] = {
      {1, 1, true},      {1, 1 + 2 * pi, false}, {1 + 2 * pi, 1, true},
      {0, 0.05f, true},  // both end at (7, 0)
      {0.05f, 0, false}, {2, -2, true},          {-2, 2, false},
  };
  const std::set<Point> centre_line = {{20, 20}, {19, 19}, {19, 18}, {18, 17}, {18, 16}, {17, 15}};
  GraphicsFixture f;
  f.screen().draw_ellipse(20, 20, 7);
  const auto whole = lit_points(f.page());
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.s << " to " << c.e);
    f.screen().clear_page();
    f.screen().draw_ellipse(20, 20, 7, arc(c.s, c.e));
    std::set<Point> expected = whole;
    if (c.single) {
      // The sign of an angle only asks for the line, so the direction comes from its absolute
      // value. The vertical radius for 7 is 5, negated because y grows downwards, and nearbyint
      // rounds ties to even by default, as the screen does.
      const int dx = static_cast<int>(std::nearbyint(7 * std::cos(std::fabs(c.s))));
      const int dy = static_cast<int>(std::nearbyint(-5 * std::sin(std::fabs(c.s))));
      expected = {{20 + dx, 20 + dy}};
    }
    // A negative angle adds its line from the centre to (17, 15).
    if (c.s < 0 || c.e < 0) expected.insert(centre_line.begin(), centre_line.end());
    EXPECT_EQ(lit_points(f.page()), expected);
  }
}

TEST(Arc, NegativeAngleAddsALineFromTheCentre) {
  GraphicsFixture f;
  f.screen().draw_ellipse(100, 100, 20, arc(1.5708f, 3.141f));
  const auto plain = lit_points(f.page());

  f.screen().clear_page();
  // Only the sign differs from the plain arc, so the arc itself must stay the same and gain one
  // line, to the end point of the negative angle. The second call checks the same for the end
  // angle.
  f.screen().draw_ellipse(100, 100, 20, arc(-1.5708f, 3.141f));
  std::set<Point> expected = plain;
  for (int y = 85; y <= 100; ++y) expected.insert({100, y});  // up to (0, -15)
  EXPECT_EQ(lit_points(f.page()), expected);

  f.screen().clear_page();
  f.screen().draw_ellipse(100, 100, 20, arc(1.5708f, -3.141f));
  expected = plain;
  for (int x = 80; x <= 100; ++x) expected.insert({x, 100});  // out to (-20, 0)
  EXPECT_EQ(lit_points(f.page()), expected);
}

// A diamond of 45-degree lines: its border pixels touch only diagonally.
TEST(FloodFill, DiagonalBorderHolds) {
  GraphicsFixture f;
  f.screen().draw_line(80, 100, 100, 80);
  f.screen().draw_line(100, 80, 120, 100);
  f.screen().draw_line(120, 100, 100, 120);
  f.screen().draw_line(100, 120, 80, 100);
  // Each side has 21 pixels and the four corners are shared: 4 * 21 - 4 = 80.
  ASSERT_EQ(f.lit_pixels(), 80);
  // Neighbouring border pixels meet only at their corners. A fill that also stepped diagonally
  // would slip between them and flood the page.
  f.screen().flood_fill(100, 100);
  const auto lit = lit_points(f.page());
  // The border and its inside together: 2 * 20 * 21 + 1 = 841 pixels.
  EXPECT_EQ(lit.size(), 841u);  // |x - 100| + |y - 100| <= 20
  for (auto [x, y] : lit) EXPECT_LE(std::abs(x - 100) + std::abs(y - 100), 20);
}

TEST(FloodFill, NothingChangesOnTheInkOrOffTheScreen) {
  GraphicsFixture f;
  f.screen().draw_line(10, 10, 20, 20, {}, Shape::box);
  const Page before = f.page();
  // The first point lies on the left side of the box, which already has the ink's colour; the
  // other four are each just past one edge of the screen. A start off the screen is ignored and
  // raises no error.
  for (Point p : {Point{10, 15}, Point{-1, 0}, Point{640, 0}, Point{0, -1}, Point{0, 350}}) {
    SCOPED_TRACE(::testing::Message() << p.first << "," << p.second);
    f.screen().flood_fill(p.first, p.second);
    EXPECT_EQ(testing::changes(before, f.page()).count, 0);
  }
  // With ink 0 the black start pixel already has the ink's colour, so the fill ends before it
  // paints anything.
  f.screen().set_ink(0);
  f.screen().flood_fill(100, 100);  // black is the ink now
  EXPECT_EQ(testing::changes(before, f.page()).count, 0);
}

TEST(FloodFill, PaintsOverOtherColoursUpToTheInk) {
  GraphicsFixture f;
  f.screen().set_ink(14);
  f.screen().draw_line(100, 100, 140, 130, {}, Shape::box);
  f.screen().draw_line(110, 110, 120, 120, 4, Shape::box);  // not a border: not the ink
  f.screen().plot(130, 105, 9);
  // This pixel sits inside the box of colour 4, so it is reached only if the fill passes through
  // that box's sides.
  f.screen().plot(115, 115, 2);
  f.screen().plot(10, 10, 4);  // outside
  f.screen().flood_fill(101, 101);
  const auto lit = lit_points(f.page());
  // The box is 41 pixels wide and 31 high with its border; the 1 is the pixel at (10, 10), which
  // the fill must not reach.
  EXPECT_EQ(lit.size(), 41u * 31u + 1u);
  for (int y = 100; y <= 130; ++y) {
    for (int x = 100; x <= 140; ++x) ASSERT_EQ(f.at(x, y), 14) << x << "," << y;
  }
  EXPECT_EQ(f.at(10, 10), 4);
}

TEST(FloodFill, WholePage) {
  GraphicsFixture f;
  f.screen().set_ink(3);
  // Nothing on the page has ink 3, so only the edges of the screen stop the fill, and it must
  // reach all four without stepping over them.
  f.screen().flood_fill(320, 175);
  for (int i = 0; i < page_pixels; ++i) ASSERT_EQ(f.page()[i], 3) << i;
}

// One-pixel corridors between walls that open alternately at the bottom and
// the top: one path of about 112,000 pixels.
TEST(FloodFill, Serpentine) {
  GraphicsFixture f;
  // Walls stand on the odd columns 1 to 637. Even-numbered ones leave a gap in the bottom row and
  // odd-numbered ones in the top row, so each one-pixel corridor is entered at one end and left at
  // the other.
  for (int x = 1, wall = 0; x < page_width - 2; x += 2, ++wall) {
    if (wall % 2 == 0) {
      f.screen().draw_line(x, 0, x, page_height - 2);
    } else {
      f.screen().draw_line(x, 1, x, page_height - 1);
    }
  }
  // The path is about 320 corridors of 350 pixels. A fill that called itself for each pixel could
  // nest that deep, so this tests that the pending pixels fit wherever the fill keeps them.
  f.screen().flood_fill(0, 0);
  // Walls and fill share ink 15, so a complete fill leaves one colour over the whole page and a
  // missed corridor shows as 0.
  for (int i = 0; i < page_pixels; ++i) ASSERT_EQ(f.page()[i], 15) << i;
}

}  // namespace
}  // namespace flackershow
