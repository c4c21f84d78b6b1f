// The page at other sizes: the 4:3 picture's rows and columns, the proof
// that sampling it back at the page pixels' centres gives the page exactly,
// and the PNG and GIF writers at that size, read back with libpng and giflib.
#include "media/scale.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>

#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "media/gif_writer.h"
#include "media/png_writer.h"
#include "tests/temp_dir.h"

namespace flackershow {
namespace {

namespace fs = std::filesystem;

std::unique_ptr<Page> random_page(std::mt19937& random) {
  auto page = std::make_unique<Page>();
  for (auto& pixel : *page) pixel = static_cast<std::uint8_t>(random() % 16);
  return page;
}

// Sampling a picture at the centre of each page pixel: pixel (x, y) of the
// page covers [x, x + 1) x [y, y + 1) in page units, so its centre falls in
// output pixel floor((x + 1/2) * W / 640), floor((y + 1/2) * H / 350).
std::unique_ptr<Page> sample_back(const std::vector<std::uint8_t>& picture, int width, int height) {
  auto page = std::make_unique<Page>();
  for (int y = 0; y < page_height; ++y) {
    const int oy = (2 * y + 1) * height / (2 * page_height);
    for (int x = 0; x < page_width; ++x) {
      const int ox = (2 * x + 1) * width / (2 * page_width);
      (*page)[y * page_width + x] = picture[static_cast<std::size_t>(oy) * width + ox];
    }
  }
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
      EXPECT_TRUE(*sample_back(scaled(scale, *page), size.w, size.h) == *page)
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

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
  std::vector<Rgb> colours;
};

// libpng jumps back on errors: nothing with a destructor is made after the
// setjmp.
bool read_png(const char* path, Picture& out) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  out.pixels.resize(std::size_t{aspect_width} * aspect_height);
  out.colours.resize(16);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  out.width = static_cast<int>(png_get_image_width(png, info));
  out.height = static_cast<int>(png_get_image_height(png, info));
  const bool fits = out.width == aspect_width && out.height == aspect_height &&
                    png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE &&
                    png_get_bit_depth(png, info) == 8;
  png_colorp colours = nullptr;
  int count = 0;
  png_get_PLTE(png, info, &colours, &count);
  if (fits && count == 16) {
    for (int i = 0; i < 16; ++i)
      out.colours[i] = {colours[i].red, colours[i].green, colours[i].blue};
    for (int y = 0; y < out.height; ++y) {
      png_read_row(png, out.pixels.data() + static_cast<std::size_t>(y) * out.width, nullptr);
    }
    png_read_end(png, nullptr);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return fits && count == 16;
}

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
  Picture read;
  ASSERT_TRUE(read_png(path.c_str(), read));
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(read.colours[i].r, palette[i].r);
    EXPECT_EQ(read.colours[i].g, palette[i].g);
    EXPECT_EQ(read.colours[i].b, palette[i].b);
  }
  EXPECT_TRUE(read.pixels == picture);
  EXPECT_TRUE(*sample_back(read.pixels, aspect_width, aspect_height) == *page);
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

  int code = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &code);
  ASSERT_NE(gif, nullptr);
  ASSERT_EQ(DGifSlurp(gif), GIF_OK);
  EXPECT_EQ(gif->SWidth, aspect_width);
  EXPECT_EQ(gif->SHeight, aspect_height);
  ASSERT_EQ(gif->ImageCount, static_cast<int>(pages.size()));
  std::vector<std::uint8_t> shown(std::size_t{aspect_width} * aspect_height);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    GraphicsControlBlock control{};
    DGifSavedExtensionToGCB(gif, i, &control);
    const GifImageDesc& d = image.ImageDesc;
    for (int y = 0; y < d.Height; ++y) {
      for (int x = 0; x < d.Width; ++x) {
        const int v = image.RasterBits[y * d.Width + x];
        if (v != control.TransparentColor) {
          shown[static_cast<std::size_t>(d.Top + y) * aspect_width + d.Left + x] =
              static_cast<std::uint8_t>(v);
        }
      }
    }
    ASSERT_TRUE(shown == scaled(aspect_scale(), *pages[i])) << "frame " << i;
    EXPECT_TRUE(*sample_back(shown, aspect_width, aspect_height) == *pages[i]) << "frame " << i;
    if (i > 0) {
      Rect want = aspect_scale().covering(changed_region(*pages[i], *pages[i - 1]));
      if (want.empty()) want = {0, 0, 1, 1};  // a frame that changes nothing
      EXPECT_EQ((Rect{d.Left, d.Top, d.Width, d.Height}), want) << "frame " << i;
    }
  }
  DGifCloseFile(gif, &code);
}

}  // namespace
}  // namespace flackershow
