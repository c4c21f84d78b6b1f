/*
 * Compares pages and checks that exactly the changed part is reported, as a rectangle of x, y,
 * width and height. changed_region() and row_change() are tested on pairs built by hand, and
 * unite() on pairs of rectangles. PageMirror and ColourPicture remember the last page they were
 * given, so their tests depend on the order of calls: the first page counts as changed whole, and
 * so does the next one after forget() or show_text().
 */
#include "picture/page_diff.h"

#include <gtest/gtest.h>

#include <memory>

#include "picture/colour_picture.h"

namespace flackershow {
namespace {

struct Change {
  int x, y;
};

// Changed pixels at the ends of the row words and of the page.
TEST(PageDiff, FindsTheBoundingRectangleOfEveryChange) {
  struct Case {
    std::vector<Change> changes;
    Rect region;
  };
  // In the last case x runs from 2 to 631 and y from 5 to 100, so the region is 630 x 96, though
  // no single pixel lies in its corner.
  const std::vector<Case> cases = {
      {{}, {}},
      {{{0, 0}}, {0, 0, 1, 1}},
      {{{639, 349}}, {639, 349, 1, 1}},
      {{{7, 10}, {8, 12}}, {7, 10, 2, 3}},
      {{{300, 5}, {2, 100}, {631, 40}}, {2, 5, 630, 96}},
  };
  for (const Case& c : cases) {
    auto before = std::make_unique<Page>();
    auto now = std::make_unique<Page>();
    for (const Change& p : c.changes) (*now)[p.y * page_width + p.x] = 4;
    EXPECT_EQ(changed_region(*now, *before), c.region) << c.changes.size() << " changes";
    EXPECT_EQ(changed_region(*now, *before).empty(), c.changes.empty());
  }
}

TEST(PageDiff, RowSpanIsEmptyForEqualRowsAndExactOtherwise) {
  std::array<std::uint8_t, page_width> a{};
  std::array<std::uint8_t, page_width> b{};
  EXPECT_TRUE(row_change(a.data(), b.data()).empty());
  for (int first : {0, 1, 7, 8, 333}) {
    // When `last` equals `first`, the second write replaces the first and one pixel differs. Both
    // ends of a span are included.
    for (int last : {first, first + 1, 639}) {
      b = a;
      b[first] = 1;
      b[last] = 2;
      const RowSpan span = row_change(a.data(), b.data());
      EXPECT_EQ(span.first, first);
      EXPECT_EQ(span.last, last);
    }
  }
}

// A presenter's mirror: the whole page first and after forget(), then only
// what changed; equal pages change nothing.
TEST(PageMirror, GivesTheWholePageFirstThenOnlyWhatChanged) {
  auto page = std::make_unique<Page>();
  auto mirror = std::make_unique<PageMirror>();
  EXPECT_EQ(mirror->update(*page), whole_page);
  EXPECT_TRUE(mirror->update(*page).empty());
  (*page)[20 * page_width + 30] = 14;
  (*page)[22 * page_width + 31] = 6;
  // changed() only looks: update() still reports the same rectangle afterwards, and only then is
  // the page remembered.
  EXPECT_EQ(mirror->changed(*page), (Rect{30, 20, 2, 3}));
  EXPECT_EQ(mirror->update(*page), (Rect{30, 20, 2, 3}));
  EXPECT_EQ(mirror->shown(), *page);
  EXPECT_TRUE(mirror->update(*page).empty());
  mirror->forget();
  EXPECT_EQ(mirror->update(*page), whole_page);
}

TEST(PageDiff, UniteHoldsBothRectanglesAndIgnoresAnEmptyOne) {
  struct Case {
    Rect a, b, both;
  };
  // A rectangle of width 0 is empty whatever its position and height. In the fourth case the right
  // edge is 5 + 1 = 6 and the bottom 7 + 1 = 8.
  const Case cases[] = {
      {{}, {}, {}},
      {{}, {3, 4, 5, 6}, {3, 4, 5, 6}},
      {{3, 4, 5, 6}, {10, 10, 0, 7}, {3, 4, 5, 6}},
      {{0, 0, 2, 2}, {5, 7, 1, 1}, {0, 0, 6, 8}},
      {{2, 2, 10, 10}, {4, 4, 2, 2}, {2, 2, 10, 10}},
      {{5, 1, 4, 4}, {1, 3, 2, 9}, {1, 1, 8, 11}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unite(c.a, c.b), c.both);
    EXPECT_EQ(unite(c.b, c.a), c.both);
  }
}

// The window hosts' picture: palette colours, only what changed coloured
// again, the whole of it after the text screen, and the indices it shows.
TEST(ColourPicture, ColoursWhatChangedAndKeepsWhatItShows) {
  auto page = std::make_unique<Page>();
  auto picture = std::make_unique<ColourPicture>();
  // Before any page is shown the picture is already opaque black.
  EXPECT_EQ(picture->pixels()[0], 0xFF000000u);
  EXPECT_EQ(picture->show_page(*page), whole_page);
  (*page)[5 * page_width + 9] = 6;
  EXPECT_EQ(picture->show_page(*page), (Rect{9, 5, 1, 1}));
  EXPECT_EQ(picture->pixels()[5 * page_width + 9], 0xFFAA5500u);
  EXPECT_EQ(picture->indices(), *page);
  TextScreen text{};
  text[0].character = 'A';
  picture->show_text(text);
  EXPECT_NE(picture->indices(), *page);
  // The page is the same as before, but the text has replaced it in the picture, so all of it must
  // be coloured again.
  EXPECT_EQ(picture->show_page(*page), whole_page);
  EXPECT_EQ(picture->indices(), *page);
}

}  // namespace
}  // namespace flackershow
