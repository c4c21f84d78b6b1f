// The page at other sizes: the 4:3 picture's rows and columns, the proof
// that sampling it back at the page pixels' centres gives the page exactly,
// and the PNG and GIF writers at that size, read back with libpng and giflib.
#include "picture/scale.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "media/gif_writer.h"
#include "media/png_writer.h"
#include "tests/pictures.h"
#include "tests/temp_dir.h"

namespace flackershow {
namespace {

namespace fs = std::filesystem;

std::unique_ptr<Page> random_page(std::mt19937& random) {
  auto page = std::make_unique<Page>();
  for (auto& pixel : *page) pixel = static_cast<std::uint8_t>(random() % 16);
  return page;
}

std::vector<std::uint8_t> scaled(const PageScale& scale, const Page& page) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(scale.width()) * scale.height());
  scale.scale(page, out.data());
  return out;
}

TEST(PageScale, TheAspectPictureDoublesEachColumnAndRepeatsEachRowTwoOrThreeTimesEvenly) {
  const PageScale& scale = aspect_scale();
  ASSERT_EQ(scale.size(), (Size{1280, 960}));
  for (int x = 0; x < 1280; ++x) ASSERT_EQ(scale.source_column(x), x / 2) << x;
  std::vector<int> repeats(page_height);
  for (int y = 0; y < 960; ++y) {
    ASSERT_GE(scale.source_row(y), y == 0 ? 0 : scale.source_row(y - 1)) << "in order, row " << y;
    ++repeats[scale.source_row(y)];
  }
  int shown = 0;
  for (int y = 0; y < page_height; ++y) {
    EXPECT_TRUE(repeats[y] == 2 || repeats[y] == 3) << "row " << y << ": " << repeats[y];
    shown += repeats[y];
    // Evenly: the first y + 1 rows take their share of 960, give or take one.
    EXPECT_NEAR(shown, (y + 1) * 960.0 / 350.0, 1.0) << "row " << y;
  }
}

// Sampling the scaled picture at the centres of the page's pixels gives the
// page back exactly: every page pixel is shown, in its own colour.
TEST(PageScale, SamplingAnyScaleThatDoesNotShrinkAtThePixelCentresGivesThePageBack) {
  std::mt19937 random(1234);
  const std::vector<Size> sizes = {{1280, 960},  {640, 350},   {640, 480},
                                   {1920, 1440}, {2880, 2160}, {700, 351}};
  for (const Size& size : sizes) {
    const PageScale scale(size.w, size.h);
    for (int round = 0; round < 3; ++round) {
      auto page = random_page(random);
      EXPECT_TRUE(*sample_back({size.w, size.h, scaled(scale, *page)}) == *page)
          << size.w << " x " << size.h;
    }
  }
}

TEST(PageScale, TheCoveringOfARectangleIsExactlyTheOutputPixelsShowingIt) {
  std::mt19937 random(99);
  for (const Size& size : {Size{1280, 960}, Size{466, 350}, Size{2880, 2160}}) {
    const PageScale scale(size.w, size.h);
    for (int round = 0; round < 200; ++round) {
      const int w = 1 + static_cast<int>(random() % 64), h = 1 + static_cast<int>(random() % 64);
      const Rect r{static_cast<int>(random() % (page_width - w + 1)),
                   static_cast<int>(random() % (page_height - h + 1)), w, h};
      const Rect c = scale.covering(r);
      for (int y = 0; y < size.h; ++y) {
        const bool row_in = scale.source_row(y) >= r.y && scale.source_row(y) < r.y + r.h;
        EXPECT_EQ(row_in, y >= c.y && y < c.y + c.h) << "row " << y;
      }
      for (int x = 0; x < size.w; ++x) {
        const bool column_in = scale.source_column(x) >= r.x && scale.source_column(x) < r.x + r.w;
        EXPECT_EQ(column_in, x >= c.x && x < c.x + c.w) << "column " << x;
      }
    }
  }
  EXPECT_TRUE(aspect_scale().covering({}).empty());
}

// ---- The writers at the 4:3 size

TEST(PngWriter, WritesThe43PictureWithThePaletteAndTheScaledIndices) {
  std::mt19937 random(7);
  auto page = random_page(random);
  const std::vector<std::uint8_t> picture = scaled(aspect_scale(), *page);
  TempDir dir;
  const fs::path path = dir.path / "aspect.png";
  std::string error;
  ASSERT_TRUE(
      write_png(path.string(), IndexedImage{aspect_width, aspect_height, picture, {}}, error))
      << error;
  const auto read = read_png(path);
  ASSERT_TRUE(read) << "an indexed PNG in the 16 colours";
  EXPECT_EQ(read->width, aspect_width);
  EXPECT_EQ(read->height, aspect_height);
  EXPECT_TRUE(read->pixels == picture);
  EXPECT_TRUE(*sample_back(*read) == *page);
}

// Every frame of a 4:3 GIF, composed in order, is the scaled page, and
// sampled back it is the page; a frame holds only the output pixels of what
// changed.
TEST(GifWriter, The43GifComposesToEachScaledPage) {
  std::mt19937 random(42);
  auto page = random_page(random);
  std::vector<std::unique_ptr<Page>> pages;
  pages.push_back(std::make_unique<Page>(*page));
  for (int frame = 1; frame < 30; ++frame) {
    const int x0 = static_cast<int>(random() % 600), y0 = static_cast<int>(random() % 320);
    for (int y = y0; y < y0 + 1 + static_cast<int>(random() % 30); ++y) {
      for (int x = x0; x < x0 + 1 + static_cast<int>(random() % 40); ++x) {
        (*page)[y * page_width + x] = static_cast<std::uint8_t>(random() % 16);
      }
    }
    pages.push_back(std::make_unique<Page>(*page));
    // Now and then a frame that changes nothing.
    if (frame % 10 == 0) pages.push_back(std::make_unique<Page>(*page));
  }
  TempDir dir;
  const fs::path path = dir.path / "aspect.gif";
  GifWriter writer;
  std::string error;
  ASSERT_TRUE(writer.open(path.string(), aspect_scale(), error)) << error;
  for (const auto& p : pages) ASSERT_TRUE(writer.add_frame(*p, 5, error)) << error;
  ASSERT_TRUE(writer.finish(error)) << error;

  const auto gif = read_gif(path);
  ASSERT_TRUE(gif);
  EXPECT_EQ(gif->width, aspect_width);
  EXPECT_EQ(gif->height, aspect_height);
  ASSERT_EQ(gif->pictures.size(), pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const Picture& shown = gif->pictures[i];
    ASSERT_TRUE(shown.pixels == scaled(aspect_scale(), *pages[i])) << "frame " << i;
    EXPECT_TRUE(*sample_back(shown) == *pages[i]) << "frame " << i;
    if (i > 0) {
      Rect want = aspect_scale().covering(changed_region(*pages[i], *pages[i - 1]));
      if (want.empty()) want = {0, 0, 1, 1};  // a frame that changes nothing
      EXPECT_EQ(gif->images[i], want) << "frame " << i;
    }
  }
}

}  // namespace
}  // namespace flackershow
