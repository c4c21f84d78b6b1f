// The graphics screen: lines, boxes, pixels, saved blocks, pages, and the
// error of drawing on the text screen.
#include "services/screen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "test_support.h"

namespace flackershow {
namespace {

using testing::error_code;
using testing::GraphicsFixture;
using testing::lit_points;
using testing::Point;
using testing::TextFixture;

// Neither value has a nearest integer, so both join the out-of-range numbers in the test that
// expects error 6.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The pixels form a set, so neither the order of tracing nor a pixel plotted twice matters. The
// set is compared with the whole page, so a stray pixel fails a case as surely as a lost one.
struct LineCase {
  const char* name;
  double x1, y1, x2, y2;
  std::set<Point> pixels;
};

// Pixel sets worked out by hand from the tracing rule.
const std::vector<LineCase> line_cases = {
    {"shallow", 0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
    {"shallow reversed", 4, 2, 0, 0, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
    {"short", 0, 0, 2, 1, {{0, 0}, {1, 1}, {2, 1}}},
    {"short reversed", 2, 1, 0, 0, {{0, 0}, {1, 1}, {2, 1}}},
    // Traced from the other end this would be (2,0) instead of (2,1).
    {"traced from the left", 4, 1, 0, 0, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}}},
    {"upward", 0, 2, 4, 0, {{0, 2}, {1, 1}, {2, 1}, {3, 0}, {4, 0}}},
    {"steep", 2, 5, 0, 0, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}}},
    {"steep, traced from the left", 1, 4, 0, 0, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 4}}},
    {"steep upward",
     7,
     0,
     0,
     17,
     {{0, 16},
      {0, 17},
      {1, 14},
      {1, 15},
      {2, 11},
      {2, 12},
      {2, 13},
      {3, 9},
      {3, 10},
      {4, 7},
      {4, 8},
      {5, 4},
      {5, 5},
      {5, 6},
      {6, 2},
      {6, 3},
      {7, 0},
      {7, 1}}},
    {"one point", 5, 5, 5, 5, {{5, 5}}},
    {"vertical", 3, 4, 3, 1, {{3, 1}, {3, 2}, {3, 3}, {3, 4}}},
    // An end off the screen keeps the on-screen pixels of the uncut line.
    {"cut at top left", -2, -1, 2, 1, {{0, 0}, {1, 1}, {2, 1}}},
    {"cut at bottom right", 637, 347, 642, 352, {{637, 347}, {638, 348}, {639, 349}}},
    {"wholly off", -10, -10, -1, -5, {}},
    {"off, across the corner", -10, 5, 5, -10, {}},
    {"extreme anti-diagonal", -32768, 32767, 32767, -32768, {}},
};

// The cases fix how ties fall: a line is traced from its left end, and a half step goes on in the
// direction of travel. From (0,0) to (2,1) the middle column has y = 0.5 and takes row 1. From
// (0,2) to (4,0) column 1 has y = 1.5 and takes row 1, and column 3 has y = 0.5 and takes row 0.
TEST(Lines, FollowTheTracingRule) {
  GraphicsFixture f;
  for (const LineCase& c : line_cases) {
    SCOPED_TRACE(c.name);
    // The cases share one page, so without this the pixels of earlier lines would be counted with
    // the next one's.
    f.screen().clear_page();
    f.screen().draw_line(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(lit_points(f.page()), c.pixels);
  }
}

// Each end is valid as a 16-bit coordinate, but the distance between them is 65535, more than a
// signed 16-bit number holds. Clipping must not shift the slope either: the diagonal has to pass
// exactly through (k, k).
TEST(Lines, ExtremeCoordinatesKeepTheOnScreenPixels) {
  GraphicsFixture f;
  f.screen().draw_line(-32768, -32768, 32767, 32767, 4);
  auto lit = lit_points(f.page());
  EXPECT_EQ(lit.size(), 350u);
  // With the count of 350 above, finding the 350 diagonal pixels in colour 4 leaves no room for
  // any other.
  for (int k = 0; k < page_height; ++k) EXPECT_EQ(f.at(k, k), 4) << k;

  f.screen().clear_page();
  f.screen().draw_line(-32768, 0, 32767, 0);
  f.screen().draw_line(639, -32768, 639, 32767);
  // The row lights 640 pixels and the column 350, but they share (639, 0), so the column adds only
  // 349.
  EXPECT_EQ(lit_points(f.page()).size(), 640u + 349u);
}

TEST(Lines, UseTheInkOrTheColourGiven) {
  GraphicsFixture f;
  f.screen().set_ink(9);
  f.screen().draw_line(0, 0, 3, 0);
  f.screen().draw_line(0, 1, 3, 1, 18);
  // The corners of picture are inclusive, and it writes a colour as a hex digit and 0 as a dot.
  // The fifth column shows that the lines stop at x = 3. Colour 18 is 16 + 2 and so comes out as
  // 2.
  EXPECT_EQ(testing::picture(f.page(), 0, 0, 4, 1), (std::vector<std::string>{"9999.", "2222."}));
}

TEST(Boxes, OutlineAndFilledInAnyCornerOrder) {
  GraphicsFixture f;
  struct Corners {
    double x1, y1, x2, y2;
  };
  // A box two rows high has no interior, so its outline is the full 31 x 2 = 62 pixels. The four
  // orders give the same two diagonals from either end.
  for (Corners c : {Corners{304, 72, 334, 73}, Corners{334, 73, 304, 72}, Corners{304, 73, 334, 72},
                    Corners{334, 72, 304, 73}}) {
    SCOPED_TRACE(::testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2);
    Page before = f.page();
    f.screen().draw_line(c.x1, c.y1, c.x2, c.y2, 1, Shape::box);
    // The count equals the area of the bounding box, so together they prove that each pixel inside
    // it changed and none outside.
    auto ch = testing::changes(before, f.page());
    EXPECT_EQ(ch.count, 62);
    EXPECT_EQ(ch.x0, 304);
    EXPECT_EQ(ch.x1, 334);
    EXPECT_EQ(ch.y0, 72);
    EXPECT_EQ(ch.y1, 73);
    f.screen().clear_page();
  }
  // The filled box spans 336 - 302 + 1 = 35 columns and 269 - 250 + 1 = 20 rows, both ends
  // included.
  for (Corners c : {Corners{302, 250, 336, 269}, Corners{336, 269, 302, 250},
                    Corners{302, 269, 336, 250}, Corners{336, 250, 302, 269}}) {
    SCOPED_TRACE(::testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2);
    Page before = f.page();
    f.screen().draw_line(c.x1, c.y1, c.x2, c.y2, 1, Shape::filled_box);
    auto ch = testing::changes(before, f.page());
    EXPECT_EQ(ch.count, 35 * 20);  // fills its whole bounding box
    EXPECT_EQ(ch.x0, 302);
    EXPECT_EQ(ch.x1, 336);
    EXPECT_EQ(ch.y0, 250);
    EXPECT_EQ(ch.y1, 269);
    f.screen().clear_page();
  }
}

// The picture takes in one pixel more than the box on each side, so an edge drawn too far would
// show as well as a filled interior. Colour 12 prints as C.
TEST(Boxes, OutlineIsItsFourEdges) {
  GraphicsFixture f;
  f.screen().draw_line(1, 1, 5, 4, 12, Shape::box);
  EXPECT_EQ(testing::picture(f.page(), 0, 0, 6, 5), (std::vector<std::string>{
                                                        ".......",
                                                        ".CCCCC.",
                                                        ".C...C.",
                                                        ".C...C.",
                                                        ".CCCCC.",
                                                        ".......",
                                                    }));
}

TEST(Boxes, AreCutAtTheEdges) {
  struct Case {
    double x1, y1, x2, y2;
    Shape shape;
    std::size_t lit;
  };
  // Edges off the screen are dropped, not moved to its border. The box from -5 to 5 keeps columns
  // and rows 0 to 5: filled that is 6 x 6 = 36, while the outline has only its right and bottom
  // edges, 6 + 6 less the shared corner = 11. For the same reason the largest box fills the page
  // when filled but lights nothing as an outline.
  const Case cases[] = {
      {-5, -5, 5, 5, Shape::filled_box, 36},
      {-5, -5, 5, 5, Shape::box, 11},
      {635, 345, 700, 400, Shape::filled_box, 25},
      {-32768, -32768, 32767, 32767, Shape::filled_box, page_pixels},
      {-32768, -32768, 32767, 32767, Shape::box, 0},
      {-20, -20, -1, -1, Shape::filled_box, 0},
  };
  GraphicsFixture f;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2);
    f.screen().clear_page();
    f.screen().draw_line(c.x1, c.y1, c.x2, c.y2, 7, c.shape);
    EXPECT_EQ(lit_points(f.page()).size(), c.lit);
  }
}

// A position off the screen but within 16 bits is no error: reading gives -1, which no colour from
// 0 to 15 can be mistaken for, and plotting does nothing.
TEST(Pixels, OffTheScreenReadMinusOneAndAreNotSet) {
  GraphicsFixture f;
  for (Point p : {Point{640, 0}, Point{0, 350}, Point{-1, 0}, Point{0, -1}, Point{-32768, 32767}}) {
    SCOPED_TRACE(::testing::Message() << p.first << "," << p.second);
    EXPECT_EQ(f.screen().pixel_at(p.first, p.second), -1);
    f.screen().plot(p.first, p.second);
  }
  // The whole page is counted because a missing bounds check could light a pixel elsewhere: in a
  // page stored row by row, (640, 0) would fall on (0, 1).
  EXPECT_EQ(f.lit_pixels(), 0);
  f.screen().plot(639, 349, 6);
  EXPECT_EQ(f.screen().pixel_at(639, 349), 6);
}

// A colour is first rounded, ties to even, and then cut to four bits. So 4.5 gives 4, 5.5 gives 6,
// 31 = 16 + 15 gives 15, and -1, whose low bits are all ones, gives 15 too.
TEST(Pixels, ColoursKeepTheLowFourBits) {
  GraphicsFixture f;
  struct Case {
    double colour;
    int index;
  };
  for (Case c : {Case{16, 0}, Case{31, 15}, Case{-1, 15}, Case{-16, 0}, Case{4.5, 4}, Case{5.5, 6},
                 Case{32767, 15}, Case{-32768, 0}}) {
    SCOPED_TRACE(c.colour);
    // No case expects 9, so this colour underneath shows that the second plot really wrote, even
    // where the result is 0.
    f.screen().plot(10, 10, 9);
    f.screen().plot(10, 10, c.colour);
    EXPECT_EQ(f.screen().pixel_at(10, 10), c.index);
    f.screen().set_ink(c.colour);
    EXPECT_EQ(f.screen().ink(), c.index);
  }
}

// Only the low four bits of a colour count, whatever its size.
TEST(Pixels, NoColourValueIsAnError) {
  GraphicsFixture f;
  // An error_code of 0 means that the call raised none. The value lies beyond the 16-bit range
  // that limits coordinates, yet as a colour it is accepted.
  EXPECT_EQ(error_code([&] { f.screen().plot(10, 10, 40000); }), 0);  // 40000 = 2500 * 16
  EXPECT_EQ(f.screen().pixel_at(10, 10), 0);
  EXPECT_EQ(error_code([&] { f.screen().set_ink(65551); }), 0);  // 4096 * 16 + 15
  EXPECT_EQ(f.screen().ink(), 15);
}

TEST(Pixels, CoordinatesRoundToNearestTiesToEven) {
  GraphicsFixture f;
  struct Case {
    double x;
    int column;
  };
  // Halves go to the even neighbour: 2.5 to column 2 but 3.5 to column 4. -0.5 becomes 0 and is
  // therefore on the screen, and 638.5 stays at 638.
  for (Case c : {Case{2.5, 2}, Case{3.5, 4}, Case{-0.5, 0}, Case{1.4999, 1}, Case{1.5001, 2},
                 Case{638.5, 638}, Case{2.5f, 2}}) {
    SCOPED_TRACE(c.x);
    f.screen().clear_page();
    f.screen().plot(c.x, 0.5);  // row 0
    EXPECT_EQ(lit_points(f.page()), (std::set<Point>{{c.column, 0}}));
    // Reading rounds as plotting does: row -0.5 is row 0, where the plot at 0.5 put the ink the
    // fixture starts with, 15.
    EXPECT_EQ(f.screen().pixel_at(c.x, -0.5), 15);
  }
}

TEST(Pixels, CoordinatesBeyondSixteenBitsAreErrorSix) {
  GraphicsFixture f;
  // The range is checked after rounding. 32767.5 is a tie that goes to the even 32768 and is out,
  // and -32768.6 goes to -32769. By contrast -32768.5 goes to the even -32768 and is still in.
  for (double v : {32767.5, 32768.0, -32768.6, -32769.0, 1e10, nan, inf, -inf}) {
    SCOPED_TRACE(v);
    EXPECT_EQ(error_code([&] { f.screen().plot(v, 0); }), 6);
    EXPECT_EQ(error_code([&] { f.screen().plot(0, v); }), 6);
    EXPECT_EQ(error_code([&] { f.screen().pixel_at(v, 0); }), 6);
  }
  // The ends of the range round into it and are merely off the screen.
  EXPECT_EQ(error_code([&] { f.screen().plot(-32768.5, 32767.4); }), 0);
  EXPECT_EQ(f.lit_pixels(), 0);
}

// plot_row against plot, pixel by pixel, on a second machine: the same pages,
// the same operation count, the same error at the same position.
TEST(Pixels, RowsPlotAsTheirPixelsOneByOne) {
  // The position is held as int, wider than 16 bits, so that a row can start outside the
  // coordinate range. With text set, both machines are put on the text screen before drawing.
  struct Case {
    const char* name;
    int x, y;
    std::vector<std::uint8_t> colours;
    bool skip_zero = false;
    bool text = false;
  };
  // Zeros at both ends and colours between them let the same row serve with and without skipping.
  const std::vector<std::uint8_t> flame_row = {0, 0, 0, 14, 14, 3, 1, 1, 1, 3, 14, 14, 0, 0, 0};
  // From 32760 the indexes 0 to 7 reach column 32767, and index 8 is the first to overflow. A
  // skipped zero is not range-checked: from 32765 the zero at index 3 would be column 32768 but
  // passes, and the 5 at index 4 raises the error. If only zeros lie past the limit, there is no
  // error.
  const Case cases[] = {
      {"on the screen", 311, 44, flame_row},
      {"high bits", 10, 10, {16, 17, 0xFF, 0x80, 7}},
      {"cut at the left", -5, 100, flame_row},
      {"cut at the right", 630, 100, flame_row},
      {"above the screen", 100, -1, flame_row},
      {"below the screen", 100, 350, flame_row},
      {"wholly left", -32768, 0, flame_row},
      {"zeros skipped", 324, 250, {0, 12, 4, 12, 0}, true},
      {"nothing but zeros", 324, 250, {0, 0, 0}, true},
      {"empty", 0, 0, {}},
      {"x overflows at the 8th", 32760, 0, flame_row},
      {"x overflows at once", -32769, 0, flame_row},
      {"y overflows", 0, 32768, flame_row},
      {"y overflows below", 0, -40000, flame_row},
      {"overflow after skipped zeros", 32765, 0, {0, 5, 0, 0, 5, 5}, true},
      {"zeros skipped over the edge", 32765, 0, {5, 5, 5, 0, 0}, true},
      {"text screen", 10, 10, flame_row, false, true},
      {"text screen, zeros skipped", 10, 10, flame_row, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GraphicsFixture row, pixels;
    if (c.text) {
      row.machine->state.mode = Mode::text;
      pixels.machine->state.mode = Mode::text;
    }
    for (GraphicsFixture* f : {&row, &pixels}) {
      f->screen().set_ink(9);  // an operation before
      // Cleared after the setup, so that the comparison below shows only whether the drawing
      // itself marked the shown page.
      f->machine->state.shown_dirty = false;
    }
    const std::optional<RunError> row_error =
        testing::run_error([&] { row.screen().plot_row(c.x, c.y, c.colours, c.skip_zero); });
    const std::optional<RunError> pixel_error = testing::run_error([&] {
      for (std::size_t i = 0; i < c.colours.size(); ++i) {
        // The reference loop passes over a zero before it calls plot, so the zero costs no
        // operation and cannot raise an error. plot_row has to match that.
        if (c.skip_zero && c.colours[i] == 0) continue;
        // The index is made a double because adding an unsigned index to a negative int x would
        // turn the sum into a huge positive number: -5 would no longer mean five columns left of
        // the screen.
        pixels.screen().plot(c.x + static_cast<double>(i), c.y, c.colours[i]);
      }
    });
    // This must stop the test on a mismatch, since the lines below read both errors once one is
    // present.
    ASSERT_EQ(row_error.has_value(), pixel_error.has_value());
    if (row_error) {
      EXPECT_EQ(row_error->code, pixel_error->code);
      EXPECT_EQ(row_error->position, pixel_error->position);
    }
    // Compared after errors as well: a row that fails part way must have counted, and below also
    // drawn, the pixels before the failing one.
    EXPECT_EQ(row.machine->state.operations, pixels.machine->state.operations);
    EXPECT_EQ(row.machine->state.shown_dirty, pixels.machine->state.shown_dirty);
    EXPECT_TRUE(row.machine->state.pages[0] == pixels.machine->state.pages[0]);
  }
}

// Colours of a 10 x 2 block at (100, 50): row 0 is 1..10, row 1 is 15 at the
// left and 12 at the right. The pixels around it are 15, so a block that
// reads beyond its edges shows.
struct BlockFixture : ::testing::Test {
  // The order matters: the box of 15s comes first and the block is plotted over it. The zeros in
  // the block's second row are written as black pixels into the 15s.
  BlockFixture() {
    f.screen().draw_line(90, 45, 120, 55, 15, Shape::filled_box);
    for (int i = 0; i < 10; ++i) {
      f.screen().plot(100 + i, 50, i + 1);
      f.screen().plot(100 + i, 51, i == 0 ? 15 : i == 9 ? 12 : 0);
    }
  }
  std::vector<std::uint8_t> save(double x1, double y1, double x2, double y2, std::size_t size) {
    // Filled with a value other than 0, so a byte that save_block leaves unwritten, such as an
    // empty plane, cannot pass for a saved zero.
    std::vector<std::uint8_t> store(size, 0xEE);
    f.screen().save_block(x1, y1, x2, y2, store);
    return store;
  }
  GraphicsFixture f;
};

// Each row holds four planes, the highest bit of the colour first, and each plane takes 10 pixels
// in 2 bytes with the leftmost pixel in the top bit. In row 0 the colours 8, 9 and 10 stand at
// columns 7, 8 and 9 and have bit 3 set, which gives 0x01, 0xC0. The six spare bits at the end are
// 0.
const std::vector<std::uint8_t> block_bytes = {
    10,   0,    2,    0,                             // w, h
    0x01, 0xC0, 0x1E, 0x00, 0x66, 0x40, 0xAA, 0x80,  // row 0: planes 3, 2, 1, 0
    0x80, 0x40, 0x80, 0x40, 0x80, 0x00, 0x80, 0x00,  // row 1
};

TEST_F(BlockFixture, SaveGivesTheLayoutInAnyCornerOrder) {
  // Four header bytes and 2 rows x 4 planes x 2 bytes make 20.
  ASSERT_EQ(saved_block_size(10, 2), 20u);
  EXPECT_EQ(save(100, 50, 109, 51, 20), block_bytes);
  EXPECT_EQ(save(109, 51, 100, 50, 20), block_bytes);
  EXPECT_EQ(save(100, 51, 109, 50, 20), block_bytes);
  EXPECT_EQ(save(109, 50, 100, 51, 20), block_bytes);
  // A larger store keeps the block at its start.
  auto larger = save(100, 50, 109, 51, 24);
  EXPECT_EQ(std::vector<std::uint8_t>(larger.begin(), larger.begin() + 20), block_bytes);
}

TEST_F(BlockFixture, HeaderWordsAreLittleEndian) {
  // 300 x 1 pixels: 38 bytes a plane.
  ASSERT_EQ(saved_block_size(300, 1), 4u + 4u * 38u);
  auto store = save(0, 0, 299, 0, saved_block_size(300, 1));
  // 300 is 256 + 44, so the low byte 0x2C comes first and 0x01 second. The height 1 follows in the
  // same way.
  EXPECT_EQ(std::vector<std::uint8_t>(store.begin(), store.begin() + 4),
            (std::vector<std::uint8_t>{0x2C, 0x01, 0x01, 0x00}));
}

// Unlike a line or box, a block that is partly off the screen is refused, not cut. The stores in
// the three cases over an edge are large enough for their blocks, so the edge alone causes the
// error. The last call saves a single pixel, which needs exactly 4 + 4 = 8 bytes.
TEST_F(BlockFixture, SaveErrors) {
  EXPECT_EQ(error_code([&] { save(100, 50, 109, 51, 19); }), 5);
  EXPECT_EQ(error_code([&] { save(100, 50, 109, 51, 0); }), 5);
  EXPECT_EQ(error_code([&] { save(639, 349, 640, 349, 64); }), 5);
  EXPECT_EQ(error_code([&] { save(-1, 0, 3, 3, 64); }), 5);
  EXPECT_EQ(error_code([&] { save(3, 3, 0, 350, 4096); }), 5);
  EXPECT_EQ(error_code([&] { save(639, 349, 639, 349, 8); }), 0);
}

TEST_F(BlockFixture, RestoreCombinesByExclusiveOr) {
  const auto store = save(100, 50, 109, 51, 20);
  // Onto a black area the block reproduces itself.
  f.screen().restore_block(store, 200, 100);
  EXPECT_EQ(testing::picture(f.page(), 200, 100, 209, 101),
            testing::picture(f.page(), 100, 50, 109, 51));
  // Onto the block's own pixels, every pixel becomes 0; the frame of 15s
  // around it stays.
  const Page before = f.page();
  f.screen().restore_block(store, 100, 50);
  EXPECT_EQ(testing::picture(f.page(), 99, 49, 110, 52), (std::vector<std::string>{
                                                             "FFFFFFFFFFFF",
                                                             "F..........F",
                                                             "F..........F",
                                                             "FFFFFFFFFFFF",
                                                         }));
  // A second restore at the same place gives back the page.
  f.screen().restore_block(store, 100, 50);
  EXPECT_EQ(testing::changes(before, f.page()).count, 0);
  // Onto 15s, each pixel becomes 15 xor its colour.
  f.screen().restore_block(store, 110, 45);
  // Colours 1 to 10 turn into 14 down to 5. In the second row 15 becomes 0, the zeros leave 15,
  // and 12 becomes 3.
  EXPECT_EQ(testing::picture(f.page(), 110, 45, 119, 46),
            (std::vector<std::string>{"EDCBA98765", ".FFFFFFFF3"}));
  f.screen().restore_block(store, 630, 348);  // fits exactly into the corner
}

// Blocks of many widths with few pixels set, the rest 0 (which a restore may
// pass over), exclusive-ored onto a page of noise, up to the right edge; the
// store changed in place between restores must be decoded afresh.
TEST(Blocks, RestoreIsTheExclusiveOrOfEveryPixel) {
  GraphicsFixture f;
  std::uint32_t seed = 1;
  // The numbers are the same on each run, as the seed is fixed and unsigned arithmetic wraps at 32
  // bits. The upper half is used because the low bits of such a generator repeat after short
  // periods.
  auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 16; };
  // One store serves all rounds and is larger than any block in them, so bytes of earlier blocks
  // may remain behind the current one and must not be read.
  std::vector<std::uint8_t> store(saved_block_size(page_width, 8));
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    const int w = 1 + static_cast<int>(next() % 40), h = 1 + static_cast<int>(next() % 6);
    // Blackens the source area, which still holds the previous round's pixels. Blocks are at most
    // 6 rows high, so rows 0 to 7 are enough.
    f.screen().draw_line(0, 0, 639, 7, 0, Shape::filled_box);
    for (int i = 0; i < 3; ++i) f.screen().plot(next() % w, next() % h, 1 + next() % 15);
    f.screen().save_block(0, 0, w - 1, h - 1, store);
    const Page block_source = f.page();
    for (int y = 100; y < 100 + h; ++y) {
      for (int x = 600; x < 640; ++x) f.screen().plot(x, y, next() % 16);
    }
    // The block either ends at the right edge or lies up to 7 columns short of it. With w at most
    // 40, left is at least 593, so the check from column 590 sees a margin on that side.
    const int left = page_width - w - static_cast<int>(next() % 2) * static_cast<int>(next() % 8);
    const Page before = f.page();
    f.screen().restore_block(store, left, 100);
    // One row above and one below are included to show that nothing outside the block changes.
    for (int y = 99; y <= 100 + h; ++y) {
      for (int x = 590; x < page_width; ++x) {
        const bool inside = y >= 100 && y < 100 + h && x >= left && x < left + w;
        const int expected = before[y * page_width + x] ^
                             (inside ? block_source[(y - 100) * page_width + (x - left)] : 0);
        ASSERT_EQ(f.at(x, y), expected) << x << "," << y;
      }
    }
  }
}

// A SavedBlock saves the same bytes as a plain store and restores as that
// store would, with the same errors at the same positions; never saved, it
// is a block of 0 x 0 pixels.
TEST_F(BlockFixture, SavedBlocksAreTheirStores) {
  SavedBlock block(10, 2);
  EXPECT_EQ(std::vector<std::uint8_t>(block.store().begin(), block.store().end()),
            std::vector<std::uint8_t>(20, 0));
  // A 10 x 2 block would not fit here. That this succeeds shows that the size in the stored header
  // decides, not the size given to the constructor.
  EXPECT_EQ(testing::error_code([&] { f.screen().restore_block(block, 639, 349); }), 0);
  f.screen().save_block(109, 51, 100, 50, block);
  EXPECT_EQ(std::vector<std::uint8_t>(block.store().begin(), block.store().end()), block_bytes);
  const std::vector<std::uint8_t> store = block_bytes;
  struct Place {
    double x, y;
  };
  for (Place p : {Place{200, 100}, Place{100, 50}, Place{110, 45}, Place{630, 348}, Place{631, 0},
                  Place{0, 349}, Place{-1, 0}, Place{0, 40000}}) {
    SCOPED_TRACE(::testing::Message() << p.x << "," << p.y);
    GraphicsFixture other;
    other.screen().draw_line(90, 45, 120, 55, 15, Shape::filled_box);
    const Page before = f.page();
    // The fixture's page changes with each place, so the second machine takes over its page and
    // operation count before both restore from the same state.
    other.machine->state.pages[0] = before;
    other.machine->state.operations = f.machine->state.operations;
    const auto saved_error = testing::run_error([&] { f.screen().restore_block(block, p.x, p.y); });
    const auto store_error =
        testing::run_error([&] { other.screen().restore_block(store, p.x, p.y); });
    ASSERT_EQ(saved_error.has_value(), store_error.has_value());
    if (saved_error) {
      EXPECT_EQ(saved_error->code, store_error->code);
      EXPECT_EQ(saved_error->position, store_error->position);
    }
    EXPECT_TRUE(f.page() == other.page());
    EXPECT_EQ(f.machine->state.operations, other.machine->state.operations);
  }
  // A 4 x 2 block has room for 4 + 2 x 4 = 12 bytes. The 10 x 2 area needs 20 and is refused,
  // while the 4 x 2 area fits exactly.
  SavedBlock small(4, 2);
  EXPECT_EQ(testing::error_code([&] { f.screen().save_block(100, 50, 109, 51, small); }), 5);
  EXPECT_EQ(testing::error_code([&] { f.screen().save_block(100, 50, 103, 51, small); }), 0);
}

TEST_F(BlockFixture, RestoreErrors) {
  auto store = save(100, 50, 109, 51, 20);
  const Page before = f.page();
  // The whole block must fit: from 631 its last column is 640, and from row 349 its second row is
  // 350. The last point is a valid 16-bit coordinate, so it gives error 5 and not 6.
  for (Point p : {Point{631, 0}, Point{-1, 0}, Point{0, 349}, Point{0, -1}, Point{32767, 32767}}) {
    SCOPED_TRACE(::testing::Message() << p.first << "," << p.second);
    EXPECT_EQ(error_code([&] { f.screen().restore_block(store, p.first, p.second); }), 5);
  }
  auto short_store = std::span<const std::uint8_t>(store).first(19);
  EXPECT_EQ(error_code([&] { f.screen().restore_block(short_store, 0, 0); }), 5);
  // Three bytes do not even hold the four-byte header, so the length must be checked before the
  // width and height are read.
  EXPECT_EQ(error_code([&] { f.screen().restore_block(std::span(store).first(3), 0, 0); }), 5);
  // Such a block needs 4 + 2 x 4 x 13 = 108 bytes, far more than the 20 there are.
  store[0] = 100;  // the header now claims a 100 x 2 block
  EXPECT_EQ(error_code([&] { f.screen().restore_block(store, 0, 0); }), 5);
  // A refused restore must leave the page untouched, with no rows combined before the error.
  EXPECT_EQ(testing::changes(before, f.page()).count, 0);
}

TEST(Pages, SelectModeStartsBlackOnPageZeroWithInkFifteen) {
  GraphicsFixture f;
  // The first argument is the drawing page and the second the shown one. These steps mark both
  // pages, leave page 1 shown and change the ink, so each has something for select_mode to reset.
  f.screen().select_pages(1, 0);
  f.screen().plot(1, 1, 3);
  f.screen().select_pages(0, 1);
  f.screen().plot(2, 2, 3);
  f.screen().set_ink(4);
  f.screen().select_mode(9);
  EXPECT_EQ(lit_points(f.screen().page(0)).size(), 0u);
  EXPECT_EQ(lit_points(f.screen().page(1)).size(), 0u);
  EXPECT_EQ(f.screen().drawing_page(), 0);
  EXPECT_EQ(f.screen().shown_page(), 0);
  EXPECT_EQ(f.screen().ink(), 15);
  // Compares addresses: the host must hold page 0 itself, not a page that merely looks the same.
  EXPECT_EQ(f.host.shown_page(), &f.screen().page(0));
}

TEST(Pages, OtherModesAndPagesAreErrorFive) {
  GraphicsFixture f;
  for (double mode : {0, 1, 2, 7, 8, 10, 12, 13, -9}) {
    EXPECT_EQ(error_code([&] { f.screen().select_mode(mode); }), 5) << mode;
  }
  for (double page : {2, -1, 3}) {
    EXPECT_EQ(error_code([&] { f.screen().select_pages(page, 0); }), 5) << page;
    EXPECT_EQ(error_code([&] { f.screen().select_pages(0, page); }), 5) << page;
  }
}

TEST(Pages, DrawingGoesToTheDrawingPageOnly) {
  GraphicsFixture f;
  f.screen().plot(5, 5, 2);
  f.screen().select_pages(1, 0);
  EXPECT_EQ(f.host.shown_page(), &f.screen().page(0));
  f.screen().draw_line(0, 0, 9, 9, 3, Shape::filled_box);
  // Removes the box from page 1 only. The pixel at (5, 5) on page 0 has to survive this.
  f.screen().clear_page();
  f.screen().plot(7, 7, 4);
  EXPECT_EQ(lit_points(f.screen().page(0)), (std::set<Point>{{5, 5}}));
  EXPECT_EQ(lit_points(f.screen().page(1)), (std::set<Point>{{7, 7}}));
  EXPECT_EQ(f.screen().pixel_at(5, 5), 0);  // reads the drawing page

  // The host is shown the new page at once; no pixel changes.
  f.screen().select_pages(0, 1);
  EXPECT_EQ(f.host.shown_page(), &f.screen().page(1));
  EXPECT_EQ(f.host.shown_text(), nullptr);
  EXPECT_EQ(f.screen().pixel_at(5, 5), 2);
  f.screen().select_pages(1, 0);
  EXPECT_EQ(f.host.shown_page(), &f.screen().page(0));
  EXPECT_EQ(lit_points(f.screen().page(0)), (std::set<Point>{{5, 5}}));
  EXPECT_EQ(lit_points(f.screen().page(1)), (std::set<Point>{{7, 7}}));
}

TEST(TextScreen, DrawingIsErrorFive) {
  TextFixture f;
  // Large enough for the 2 x 2 block below, and its zeros read as a block of 0 x 0 pixels, so the
  // error can come only from the text screen.
  std::vector<std::uint8_t> store(64);
  const std::pair<const char*, std::function<void()>> calls[] = {
      {"line", [&] { f.screen().draw_line(0, 0, 1, 1); }},
      {"box", [&] { f.screen().draw_line(0, 0, 1, 1, 1, Shape::box); }},
      {"filled box", [&] { f.screen().draw_line(0, 0, 1, 1, 1, Shape::filled_box); }},
      {"ellipse", [&] { f.screen().draw_ellipse(10, 10, 5); }},
      {"arc",
       [&] {
         f.screen().draw_ellipse(10, 10, 5, {.arc = Arc{1, 2}});
       }},
      {"flood fill", [&] { f.screen().flood_fill(10, 10); }},
      {"plot", [&] { f.screen().plot(1, 1); }},
      {"pixel_at", [&] { f.screen().pixel_at(1, 1); }},
      {"save_block", [&] { f.screen().save_block(0, 0, 1, 1, store); }},
      {"restore_block", [&] { f.screen().restore_block(store, 0, 0); }},
  };
  for (const auto& [name, call] : calls) EXPECT_EQ(error_code(call), 5) << name;
}

TEST(TextScreen, ClearPageBlanksTheTextAndHomesTheCursor) {
  TextFixture f;
  // The cells and the cursor are first set to values other than the expected ones, so that
  // clearing has something to undo. The cursor's home is row 1, column 1.
  f.state().text.fill(TextCell{'#', 0x1F});
  f.console().locate(12, 40);
  f.screen().clear_page();
  EXPECT_TRUE(std::all_of(f.state().text.begin(), f.state().text.end(), [](const TextCell& c) {
    return c == TextCell{' ', 7};
  }));
  EXPECT_EQ(f.state().cursor_row, 1);
  EXPECT_EQ(f.state().cursor_column, 1);
}

}  // namespace
}  // namespace flackershow
