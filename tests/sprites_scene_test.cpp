// The sprite tables and the scene against the pictures they must make.
#include <gtest/gtest.h>

#include "app/scene.h"
#include "app/sprites.h"
#include "test_support.h"

namespace flackershow {
namespace {

using testing::GraphicsFixture;
using testing::picture;

// clang-format off
const std::vector<std::string> flame_picture = {
    ".......E.......",
    ".......E.......",
    "......EEE......",
    "......EEE......",
    ".....EEEEE.....",
    ".....EEEEE.....",
    ".....EEEEE.....",
    "....EEEEEEE....",
    "....EEEEEEE....",
    "...EEEE3EEEE...",
    "...EEEE3EEEE...",
    "..EEEE333EEEE..",
    "..EEEE313EEEE..",
    "..EEE33133EEE..",
    ".EEEE33133EEEE.",
    ".EEEE31113EEEE.",
    "EEEE3311133EEEE",
    "EEEE3311133EEEE",
    "EEE331111133EEE",
    ".EE331111133EE.",
    ".EEE3111113EEE.",
    "...EE31113EE...",
    ".....E333E.....",
};
// Each character is a colour in hexadecimal, C being 12, and a dot is colour 0.
const std::vector<std::string> drop_picture = {
    ".CCC.",
    "CC4CC",
    "CCC4C",
    "CCC4C",
    "CCCCC",
    "CCCCC",
    ".CCC.",
};
// 33 columns by 7 rows, the size of the area from (303, 67) to (335, 73) that the scene test
// reads.
const std::vector<std::string> top_picture = {
    "................8................",
    "................8................",
    ".CCCCCCC........8........CCCCCCC.",
    "CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC",
    "CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC",
    ".4444444444444444444444444444444.",
    ".4444444444444444444444444444444.",
};

// clang-format on

template <std::size_t N>
std::vector<std::string> table_picture(const std::array<float, N>& cells, int columns) {
  std::vector<std::string> rows;
  // The cells lie row after row. N has to be a multiple of columns, or the last row would read
  // past the array.
  for (std::size_t i = 0; i < N; i += columns) {
    std::string row;
    for (int x = 0; x < columns; ++x) {
      int c = static_cast<int>(cells[i + x]);
      // Only 0 to 15 have a character here: 0 gives a dot, 14 gives E.
      row += c == 0 ? '.' : "0123456789ABCDEF"[c];
    }
    rows.push_back(row);
  }
  return rows;
}

// Each test gets a new machine and a new Animation, so neither sees tables or pixels left by the
// other.
struct SetUp : ::testing::Test {
  GraphicsFixture f;
  std::unique_ptr<Animation> animation = std::make_unique<Animation>();
};

TEST_F(SetUp, SpriteTablesHoldTheirPictures) {
  build_sprite_tables(*f.machine, *animation);
  EXPECT_EQ(table_picture(animation->flame_cells, flame_columns), flame_picture);
  EXPECT_EQ(table_picture(animation->drop_cells, drop_columns), drop_picture);
  // Page 0 keeps only the drop sprite; the ink is red.
  EXPECT_EQ(picture(f.page(), 0, 0, 4, 6), drop_picture);
  // The drop lights 3 + 5 * 5 + 3 = 31 pixels, so any other pixel left on the page would raise the
  // count.
  EXPECT_EQ(f.lit_pixels(), 31);
  EXPECT_EQ(f.screen().ink(), 4);
}

TEST_F(SetUp, SceneMatchesItsPixelsAndBlocks) {
  // The tables come first, as in the program's drawing they leave the drop sprite in the corner,
  // which the checks below count on.
  build_sprite_tables(*f.machine, *animation);
  draw_scene(*f.machine, *animation);
  EXPECT_EQ(picture(f.page(), 303, 67, 335, 73), top_picture);
  struct Probe {
    int x, y, colour;
  };
  // The last two probes read the drop sprite: its corner (0, 0) is unlit, and (2, 3) is a C, 12.
  const Probe probes[] = {{319, 300, 6}, {300, 340, 14}, {319, 340, 6}, {319, 260, 8},
                          {330, 260, 7}, {205, 272, 0},  {221, 272, 7}, {185, 272, 8},
                          {225, 272, 8}, {236, 283, 14}, {0, 0, 0},     {2, 3, 12}};
  for (const Probe& p : probes) {
    EXPECT_EQ(f.at(p.x, p.y), p.colour) << "at (" << p.x << ", " << p.y << ")";
  }
  // Nothing but the drop sprite lies outside the two saved rectangles.
  for (int y = 0; y < page_height; ++y) {
    for (int x = 0; x < page_width; ++x) {
      bool in_top = x >= 303 && x <= 335 && y >= 67 && y <= 73;
      // No lower bound for y: the base may reach down to the last row of the page.
      bool in_base = x >= 185 && x <= 414 && y >= 250;
      bool in_drop = x <= 4 && y <= 6;
      if (!in_top && !in_base && !in_drop) {
        // An ASSERT ends the test at the first stray pixel, where an EXPECT could report one for
        // every pixel of the page.
        ASSERT_EQ(f.at(x, y), 0) << x << "," << y;
      }
    }
  }
  // The ink left behind is part of the result, 14 here against 4 after the tables alone.
  EXPECT_EQ(f.screen().ink(), 14);
}

}  // namespace
}  // namespace flackershow
