// The PNG and GIF writers, checked by reading their files back with libpng
// and giflib: format, palette, every pixel, every GIF frame's rectangle and
// delay, and the failures of a path or a disk.
#include <gif_lib.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "media/gif_writer.h"
#include "media/png_writer.h"
#include "media/staged_file.h"
#include "tests/temp_dir.h"

namespace flackershow {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// A page using every colour: a dark background with a candle-like block and
// a diagonal pattern of all 16 colours.
std::unique_ptr<Page> sample_page() {
  // make_unique zeroes the page, so pixels outside the block and the pattern have index 0. The GIF
  // tests rely on this layout when they choose pixels and colours that differ from it.
  auto page = std::make_unique<Page>();
  for (int y = 0; y < page_height; ++y) {
    for (int x = 0; x < page_width; ++x) {
      std::uint8_t v = 0;
      if (x >= 290 && x < 350 && y >= 70 && y < 300) v = 4;
      // Each colour is three pixels wide and shifts by one index per row: x = 639, y = 0 gives 213
      // % 16 = 5. The pattern ends at row 39 and the block starts at row 70, so the two never
      // overlap.
      if (y < 40) v = static_cast<std::uint8_t>((x / 3 + y) % 16);
      (*page)[y * page_width + x] = v;
    }
  }
  return page;
}

std::vector<std::uint8_t> file_bytes(const fs::path& path) {
  // A file that cannot be opened gives an empty vector, not an error, so the tests first assert
  // that the file was written.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// ---- PNG

// What libpng reads from a file. Trivially destructible, so that it may live
// across libpng's setjmp.
struct PngContents {
  png_uint_32 width, height;
  int bit_depth, colour_type, interlace;
  int palette_size;
  png_color palette[256];
  bool has_transparency;
  int transparency_size;
  png_byte alpha[256];
  Page pixels;  // a page's pixels, or those of a picture of up to a page's size
};

// Fills `out` from the file and returns false when the file cannot be opened or libpng rejects it.
// The caller has to check the format fields, as a picture of another kind can also return true.
bool read_png(const char* path, PngContents& out) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here, where setjmp then returns non-zero. file, png
  // and info are all set before this line and not changed until they are released, so their values
  // still hold after the jump.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  png_get_IHDR(png, info, &out.width, &out.height, &out.bit_depth, &out.colour_type, &out.interlace,
               nullptr, nullptr);
  // The pointer that libpng hands out leads into memory it owns, so the entries are copied before
  // png_destroy_read_struct frees them. The same goes for the alpha values below.
  png_colorp colours = nullptr;
  out.palette_size = 0;
  png_get_PLTE(png, info, &colours, &out.palette_size);
  for (int i = 0; i < out.palette_size; ++i) out.palette[i] = colours[i];
  out.has_transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  out.transparency_size = 0;
  if (out.has_transparency) {
    png_bytep alpha = nullptr;
    png_get_tRNS(png, info, &alpha, &out.transparency_size, nullptr);
    for (int i = 0; i < out.transparency_size; ++i) out.alpha[i] = alpha[i];
  }
  // Rows are packed at the picture's own width, not the page's: a 7 by 5 picture fills the first
  // 35 bytes of `pixels`. The depth must be 8 for one byte to hold one index; with another depth
  // `pixels` stays as it was.
  if (out.width * out.height <= page_pixels && out.bit_depth == 8) {
    for (png_uint_32 y = 0; y < out.height; ++y)
      png_read_row(png, out.pixels.data() + y * out.width, nullptr);
    // Reads on to the IEND chunk, so a file cut short after its pixels fails as well.
    png_read_end(png, nullptr);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return true;
}

// The chunk types of a PNG file, in order.
std::vector<std::string> png_chunks(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::string> chunks;
  // The chunks start after the 8 signature bytes. Each has 4 bytes of length, 4 of type, the data
  // and 4 of checksum, hence the step of 12 + length: IHDR at 8 with 13 data bytes puts the next
  // chunk at 33. The condition keeps length and type inside the file.
  for (std::size_t at = 8; at + 8 <= bytes.size();) {
    // The length is stored with its highest byte first. That byte is widened before the shift, as
    // shifting an int by 24 could reach the sign bit.
    const std::size_t length =
        std::size_t{bytes[at]} << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3];
    chunks.emplace_back(bytes.begin() + at + 4, bytes.begin() + at + 8);
    at += 12 + length;
  }
  return chunks;
}

TEST(PngWriter, WritesAnIndexedPictureOfThePage) {
  TempDir dir;
  const fs::path path = dir.path / "page.png";
  auto page = sample_page();
  std::string error;
  ASSERT_TRUE(write_png(path.string(), *page, error)) << error;

  auto read = std::make_unique<PngContents>();
  ASSERT_TRUE(read_png(path.c_str(), *read));
  EXPECT_EQ(read->width, 640u);
  EXPECT_EQ(read->height, 350u);
  EXPECT_EQ(read->colour_type, PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(read->bit_depth, 8);
  EXPECT_EQ(read->interlace, PNG_INTERLACE_NONE);
  EXPECT_FALSE(read->has_transparency);
  // A fatal check, since the loop below compares exactly 16 entries.
  ASSERT_EQ(read->palette_size, 16);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(read->palette[i].red, palette[i].r) << i;
    EXPECT_EQ(read->palette[i].green, palette[i].g) << i;
    EXPECT_EQ(read->palette[i].blue, palette[i].b) << i;
  }
  EXPECT_TRUE(read->pixels == *page);
  EXPECT_EQ(png_chunks(file_bytes(path)),
            (std::vector<std::string>{"IHDR", "PLTE", "IDAT", "IEND"}));
}

TEST(PngWriter, ReplacesAnOlderFile) {
  TempDir dir;
  const fs::path path = dir.path / "page.png";
  // The temporary stream closes at the end of the statement, so the megabyte of old content is in
  // the file before write_png starts.
  std::ofstream(path) << std::string(1 << 20, 'x');
  auto page = sample_page();
  std::string error;
  ASSERT_TRUE(write_png(path.string(), *page, error)) << error;
  auto read = std::make_unique<PngContents>();
  ASSERT_TRUE(read_png(path.c_str(), *read));
  EXPECT_TRUE(read->pixels == *page);
}

TEST(PngWriter, WritesAPictureOfAnySizeWithASeeThroughIndex) {
  TempDir dir;
  const fs::path path = dir.path / "icon.png";
  std::vector<std::uint8_t> pixels(7 * 5);
  // 35 pixels counting through 0 to 15 use every index, the see-through one included.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i % 16);
  std::string error;
  ASSERT_TRUE(write_png(path.string(), IndexedImage{7, 5, pixels, 3}, error)) << error;

  auto read = std::make_unique<PngContents>();
  ASSERT_TRUE(read_png(path.c_str(), *read));
  EXPECT_EQ(read->width, 7u);
  EXPECT_EQ(read->height, 5u);
  EXPECT_EQ(read->colour_type, PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(read->palette_size, 16);
  ASSERT_TRUE(read->has_transparency);
  // tRNS holds one alpha value per palette entry from index 0 on, and entries past its end are
  // opaque. To make index 3 see-through takes four values: three of 255 and a 0.
  ASSERT_EQ(read->transparency_size, 4);
  EXPECT_EQ(std::vector<int>(read->alpha, read->alpha + 4), (std::vector<int>{255, 255, 255, 0}));
  EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), read->pixels.begin()));
  EXPECT_EQ(png_chunks(file_bytes(path)),
            (std::vector<std::string>{"IHDR", "PLTE", "tRNS", "IDAT", "IEND"}));
}

TEST(PngWriter, RefusesPixelsThatDoNotMatchTheSize) {
  TempDir dir;
  const fs::path path = dir.path / "icon.png";
  std::vector<std::uint8_t> pixels(10);
  std::string error;
  // 4 by 4 needs 16 pixels and only 10 are given. In the second call 5 by 2 does match the 10
  // pixels, so what must be refused there is the see-through index 16, one past the palette's
  // last.
  EXPECT_FALSE(write_png(path.string(), IndexedImage{4, 4, pixels, {}}, error));
  EXPECT_THAT(error, HasSubstr("icon.png"));
  EXPECT_FALSE(write_png(path.string(), IndexedImage{5, 2, pixels, 16}, error));
  // A refusal must not create the file either.
  EXPECT_FALSE(fs::exists(path));
}

// ---- GIF

struct Frame {
  int left, top, width, height;
  // In centiseconds, the unit of the GIF format.
  int delay;
  int transparent;
};

// Reads a GIF and checks what every frame must have (no local colour map, no
// interlace, kept after showing); returns the frames and, composed in order,
// the page after each.
struct GifContents {
  int width = 0, height = 0;
  std::vector<Rgb> colours;
  std::vector<std::vector<std::uint8_t>> loop_extension;  // the blocks after "NETSCAPE2.0"
  std::vector<Frame> frames;
  std::vector<std::unique_ptr<Page>> pages;
};

// Results are appended, so `out` must be fresh. The return value only tells whether giflib could
// decode the file; a frame that breaks a rule is reported through EXPECT and reading goes on.
bool read_gif(const fs::path& path, GifContents& out) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) return false;
  // Loads the whole file into SavedImages. Closing the file frees them, so everything needed is
  // copied into `out` before that.
  if (DGifSlurp(gif) != GIF_OK) {
    DGifCloseFile(gif, &error);
    return false;
  }
  out.width = gif->SWidth;
  out.height = gif->SHeight;
  if (gif->SColorMap) {
    for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
      const GifColorType& c = gif->SColorMap->Colors[i];
      out.colours.push_back({c.Red, c.Green, c.Blue});
    }
  }
  auto page = std::make_unique<Page>();
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    // giflib attaches extension blocks to the image that follows them, so a loop extension written
    // before the first frame turns up at image 0. The application block opens a new entry and the
    // continuation block after it supplies the bytes.
    for (int b = 0; b < image.ExtensionBlockCount; ++b) {
      const ExtensionBlock& block = image.ExtensionBlocks[b];
      const std::string bytes(block.Bytes, block.Bytes + block.ByteCount);
      if (block.Function == APPLICATION_EXT_FUNC_CODE) {
        EXPECT_EQ(bytes, "NETSCAPE2.0");
        out.loop_extension.emplace_back();
      } else if (block.Function == CONTINUE_EXT_FUNC_CODE && !out.loop_extension.empty()) {
        out.loop_extension.back().assign(block.Bytes, block.Bytes + block.ByteCount);
      }
    }
    GraphicsControlBlock control{};
    // Fails for a frame without a graphics control block, so every frame must have one, even when
    // it has no transparent colour.
    EXPECT_EQ(DGifSavedExtensionToGCB(gif, i, &control), GIF_OK) << "frame " << i;
    // Each frame is drawn over what earlier ones left, which is how `page` builds up across the
    // loop. Any other disposal would make viewers show something else.
    EXPECT_EQ(control.DisposalMode, DISPOSE_DO_NOT) << "frame " << i;
    const GifImageDesc& d = image.ImageDesc;
    EXPECT_EQ(d.ColorMap, nullptr) << "frame " << i;
    EXPECT_FALSE(d.Interlace) << "frame " << i;
    out.frames.push_back(
        {d.Left, d.Top, d.Width, d.Height, control.DelayTime, control.TransparentColor});
    for (int y = 0; y < d.Height; ++y) {
      for (int x = 0; x < d.Width; ++x) {
        // The raster is as wide as the frame, while the page has page_width pixels a row. A
        // transparent pixel keeps the earlier page's colour. NO_TRANSPARENT_COLOR is -1, which no
        // raster byte equals, so such a frame is drawn whole.
        const int v = image.RasterBits[y * d.Width + x];
        if (v != control.TransparentColor) {
          (*page)[(d.Top + y) * page_width + d.Left + x] = static_cast<std::uint8_t>(v);
        }
      }
    }
    // A copy, because the next frame is drawn onto the same page.
    out.pages.push_back(std::make_unique<Page>(*page));
  }
  DGifCloseFile(gif, &error);
  return true;
}

TEST(GifWriter, FramesHoldTheChangedRectangleAndComposeToEachPage) {
  struct Step {
    const char* what;
    std::vector<std::pair<int, int>> changed;  // (x, y) of pixels changed
    std::vector<std::uint8_t> colours;         // their new colours, cycled
    int delay;
    Frame expected;  // transparent: -1 none, 0 some free colour
  };
  // The expected rectangle is the tightest one around the changed pixels. The flame spans x 311 to
  // 327 and y 44 to 66, hence 17 by 23. A page without changes still needs a frame to carry its
  // delay, and gets a single pixel at the origin. 65535 is the longest delay one frame can hold.
  const std::vector<Step> steps = {
      {"first frame", {}, {}, 5, {0, 0, 640, 350, 5, -1}},
      {"a flame", {{311, 44}, {320, 50}, {327, 66}}, {14, 11, 1}, 6, {311, 44, 17, 23, 6, 0}},
      {"no change", {}, {}, 5, {0, 0, 1, 1, 5, 0}},
      {"opposite corners", {{639, 0}, {0, 349}}, {9, 9}, 6, {0, 0, 640, 350, 6, 0}},
      {"one pixel", {{333, 200}}, {15}, 0, {333, 200, 1, 1, 0, 0}},
      {"the last free colours",
       {{100, 100}, {101, 100}, {102, 101}},
       {15, 14, 13},
       65535,
       {100, 100, 3, 2, 65535, 0}},
  };
  TempDir dir;
  const fs::path path = dir.path / "a.gif";
  GifWriter writer;
  std::string error;
  ASSERT_TRUE(writer.open(path.string(), error)) << error;
  std::vector<std::unique_ptr<Page>> pages;
  auto page = sample_page();
  for (const Step& step : steps) {
    for (std::size_t i = 0; i < step.changed.size(); ++i) {
      auto [x, y] = step.changed[i];
      std::uint8_t& pixel = (*page)[y * page_width + x];
      // Guards the table: a pixel that already had the new colour would not count as changed, and
      // the expected rectangle would be wrong.
      ASSERT_NE(pixel, step.colours[i]) << step.what;
      pixel = step.colours[i];
    }
    // Kept as a copy, as the next step changes `page` in place.
    pages.push_back(std::make_unique<Page>(*page));
    ASSERT_TRUE(writer.add_frame(*page, step.delay, error)) << step.what << ": " << error;
  }
  ASSERT_TRUE(writer.finish(error)) << error;

  const std::vector<std::uint8_t> bytes = file_bytes(path);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF89a") << "needed for transparency";
  GifContents gif;
  ASSERT_TRUE(read_gif(path, gif));
  EXPECT_EQ(gif.width, 640);
  EXPECT_EQ(gif.height, 350);
  ASSERT_EQ(gif.colours.size(), 16u);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(gif.colours[i].r, palette[i].r) << i;
    EXPECT_EQ(gif.colours[i].g, palette[i].g) << i;
    EXPECT_EQ(gif.colours[i].b, palette[i].b) << i;
  }
  ASSERT_EQ(gif.loop_extension.size(), 1u);
  // The 1 marks the loop block and the two bytes after it are the repeat count, where 0 means
  // without end.
  EXPECT_EQ(gif.loop_extension[0], (std::vector<std::uint8_t>{1, 0, 0})) << "loop forever";
  ASSERT_EQ(gif.frames.size(), steps.size());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Frame& want = steps[i].expected;
    const Frame& got = gif.frames[i];
    EXPECT_EQ(got.left, want.left) << steps[i].what;
    EXPECT_EQ(got.top, want.top) << steps[i].what;
    EXPECT_EQ(got.width, want.width) << steps[i].what;
    EXPECT_EQ(got.height, want.height) << steps[i].what;
    EXPECT_EQ(got.delay, want.delay) << steps[i].what;
    // Which free colour a frame uses is left to the writer, so only its absence is checked. The
    // composed page below shows whether the choice was right.
    if (want.transparent < 0) {
      EXPECT_EQ(got.transparent, NO_TRANSPARENT_COLOR) << steps[i].what;
    }
    EXPECT_TRUE(*gif.pages[i] == *pages[i]) << steps[i].what;
  }
}

// A frame whose changed pixels take all 16 colours has no colour left to be
// transparent, and is written whole.
TEST(GifWriter, ChangesInEveryColourAreWrittenWithoutTransparency) {
  auto first = std::make_unique<Page>();  // all black
  auto second = std::make_unique<Page>(*first);
  // Pixels 200 to 215 of row 100 get the colours 0 to 15 in turn. Pixel 200 counts as changed only
  // because the first page has a 3 there; otherwise the rectangle would start at 201 and colour 0
  // would be free.
  for (int k = 0; k < 16; ++k) (*second)[100 * page_width + 200 + k] = static_cast<std::uint8_t>(k);
  (*first)[100 * page_width + 200] = 3;  // so that the pixel changing to 0 does change
  TempDir dir;
  GifWriter writer;
  std::string error;
  ASSERT_TRUE(writer.open((dir.path / "a.gif").string(), error)) << error;
  ASSERT_TRUE(writer.add_frame(*first, 5, error)) << error;
  ASSERT_TRUE(writer.add_frame(*second, 6, error)) << error;
  ASSERT_TRUE(writer.finish(error)) << error;
  GifContents gif;
  ASSERT_TRUE(read_gif(dir.path / "a.gif", gif));
  ASSERT_EQ(gif.frames.size(), 2u);
  EXPECT_EQ(gif.frames[1].left, 200);
  EXPECT_EQ(gif.frames[1].width, 16);
  EXPECT_EQ(gif.frames[1].height, 1);
  EXPECT_EQ(gif.frames[1].transparent, NO_TRANSPARENT_COLOR);
  EXPECT_TRUE(*gif.pages[1] == *second);
}

// Random changes anywhere on the page, of any size and colour: each frame is
// the tight bounding box of what changed, and the frames compose to the pages.
TEST(GifWriter, RandomSequencesComposeBackExactly) {
  // A fixed seed, and mt19937 gives the same numbers on every platform, so a failing frame can be
  // reproduced.
  std::mt19937 random(20240611);
  auto page = sample_page();
  auto before = std::make_unique<Page>(*page);
  TempDir dir;
  const fs::path path = dir.path / "random.gif";
  GifWriter writer;
  std::string error;
  ASSERT_TRUE(writer.open(path.string(), error)) << error;
  std::vector<std::unique_ptr<Page>> pages;
  std::vector<Frame> expected;
  std::vector<int> delays;
  for (int frame = 0; frame < 120; ++frame) {
    // The first frame stays the plain sample page and is expected whole. Later ones get 0 to 5
    // spots, where 0 tests an unchanged page in the middle of a sequence.
    const int spots = frame == 0 ? 0 : static_cast<int>(random() % 6);
    for (int s = 0; s < spots; ++s) {
      const int w = 1 + static_cast<int>(random() % 40), h = 1 + static_cast<int>(random() % 40);
      // Keeps the spot on the page: with w = 40, x0 runs from 0 to 600.
      const int x0 = static_cast<int>(random() % (page_width - w + 1));
      const int y0 = static_cast<int>(random() % (page_height - h + 1));
      for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) {
          // About a third of the spot is repainted, sometimes in the colour it already had. What
          // really changed can thus be smaller than the spot, so the rectangle is found by
          // comparing pages.
          if (random() % 3 == 0) (*page)[y * page_width + x] = random() % 16;
        }
      }
    }
    // The rectangle, found pixel by pixel.
    Frame want{0, 0, page_width, page_height, 0, 0};
    if (frame > 0) {
      // Both ends start outside the page, so the first difference sets all four. If none is found,
      // right is still -1, and the single pixel at the origin is expected.
      int left = page_width, top = page_height, right = -1, bottom = -1;
      for (int y = 0; y < page_height; ++y) {
        for (int x = 0; x < page_width; ++x) {
          if ((*page)[y * page_width + x] != (*before)[y * page_width + x]) {
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
          }
        }
      }
      want = right < 0 ? Frame{0, 0, 1, 1, 0, 0}
                       : Frame{left, top, right - left + 1, bottom - top + 1, 0, 0};
    }
    want.delay = 5 + frame % 2;
    expected.push_back(want);
    pages.push_back(std::make_unique<Page>(*page));
    *before = *page;
    ASSERT_TRUE(writer.add_frame(*page, want.delay, error)) << error;
  }
  ASSERT_TRUE(writer.finish(error)) << error;
  GifContents gif;
  ASSERT_TRUE(read_gif(path, gif));
  ASSERT_EQ(gif.frames.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(gif.frames[i].left, expected[i].left) << "frame " << i;
    EXPECT_EQ(gif.frames[i].top, expected[i].top) << "frame " << i;
    EXPECT_EQ(gif.frames[i].width, expected[i].width) << "frame " << i;
    EXPECT_EQ(gif.frames[i].height, expected[i].height) << "frame " << i;
    EXPECT_EQ(gif.frames[i].delay, expected[i].delay) << "frame " << i;
    // Fatal, because every later page is built on this one and would fail too.
    ASSERT_TRUE(*gif.pages[i] == *pages[i]) << "frame " << i;
  }
}

// A GIF frame carries at most 65535 centiseconds: a longer delay is shared
// evenly with unchanged frames after it, and the next page is still drawn
// over the right picture.
TEST(GifWriter, ALongerDelayIsSharedWithUnchangedFrames) {
  auto page = sample_page();
  TempDir dir;
  const fs::path path = dir.path / "long.gif";
  GifWriter writer;
  std::string error;
  ASSERT_TRUE(writer.open(path.string(), error)) << error;
  ASSERT_TRUE(writer.add_frame(*page, 5, error)) << error;
  (*page)[100 * page_width + 100] = 9;
  // 200001 needs four frames, as three hold at most 196605. Each gets 50000 and the 1 left over
  // goes to the first, which also carries the changed pixel.
  ASSERT_TRUE(writer.add_frame(*page, 200001, error)) << error;
  // One more than a frame can hold, so it becomes two of 32768. The page is the same as before, so
  // both are single pixels.
  ASSERT_TRUE(writer.add_frame(*page, 65536, error)) << error;
  (*page)[101 * page_width + 101] = 10;
  ASSERT_TRUE(writer.add_frame(*page, 6, error)) << error;
  ASSERT_TRUE(writer.finish(error)) << error;

  GifContents gif;
  ASSERT_TRUE(read_gif(path, gif));
  std::vector<int> delays, sizes;
  for (const Frame& f : gif.frames) {
    delays.push_back(f.delay);
    sizes.push_back(f.width * f.height);
  }
  EXPECT_EQ(delays, (std::vector<int>{5, 50001, 50000, 50000, 50000, 32768, 32768, 6}));
  EXPECT_EQ(sizes, (std::vector<int>{page_pixels, 1, 1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(gif.frames[1].left, 100);
  // Only the pixel at (101, 101) may differ from the page before. A writer that lost track of that
  // page while adding the filler frames would give another rectangle.
  EXPECT_EQ(gif.frames[7].left, 101);
  EXPECT_TRUE(*gif.pages.back() == *page);
}

TEST(GifWriter, CallsOutOfOrderAndBadDelaysFailAndLeaveTheFileUsable) {
  TempDir dir;
  const std::string first = (dir.path / "first.gif").string();
  const std::string second = (dir.path / "second.gif").string();
  auto page = sample_page();
  GifWriter writer;
  std::string error;
  // A writer that never opened a file has no path to name, unlike one that has finished, whose
  // message below names its last file.
  EXPECT_FALSE(writer.add_frame(*page, 5, error));
  EXPECT_THAT(error, HasSubstr("no GIF is open"));
  EXPECT_FALSE(writer.finish(error));
  EXPECT_THAT(error, HasSubstr("no GIF is open"));

  ASSERT_TRUE(writer.open(first, error)) << error;
  // The refused call must neither create the second file nor disturb the first, which is still
  // written to below.
  EXPECT_FALSE(writer.open(second, error));
  EXPECT_THAT(error, HasSubstr(first + " is still open"));
  EXPECT_FALSE(fs::exists(second));
  // A negative delay is refused without closing the file: the next frame goes in as usual, and the
  // single frame counted at the end shows that this one left nothing behind.
  EXPECT_FALSE(writer.add_frame(*page, -1, error));
  EXPECT_THAT(error, HasSubstr(first));
  EXPECT_THAT(error, HasSubstr("-1 centiseconds"));
  ASSERT_TRUE(writer.add_frame(*page, 5, error)) << error;
  ASSERT_TRUE(writer.finish(error)) << error;
  EXPECT_FALSE(writer.add_frame(*page, 5, error));
  EXPECT_THAT(error, HasSubstr(first + ": it is no longer open"));

  // Open again, for a second file.
  ASSERT_TRUE(writer.open(second, error)) << error;
  ASSERT_TRUE(writer.add_frame(*page, 7, error)) << error;
  ASSERT_TRUE(writer.finish(error)) << error;
  for (const std::string& path : {first, second}) {
    GifContents gif;
    ASSERT_TRUE(read_gif(path, gif)) << path;
    ASSERT_EQ(gif.frames.size(), 1u) << path;
    EXPECT_TRUE(*gif.pages[0] == *page) << path;
  }
}

TEST(GifWriter, AWriterDestroyedBeforeFinishLeavesItsStagedFileToBeRemoved) {
  TempDir dir;
  const fs::path path = dir.path / "unfinished.gif";
  {
    // Declared before the writer, so it is destroyed after it: the writer lets go of the file
    // first, then the staged file is removed.
    StagedFile staged;
    std::string error;
    ASSERT_TRUE(staged.create(path.string(), error)) << error;
    GifWriter writer;
    ASSERT_TRUE(writer.open(staged, error)) << error;
    ASSERT_TRUE(writer.add_frame(*sample_page(), 5, error)) << error;
  }
  // An empty folder means that neither a staged file nor one under the final name remains.
  EXPECT_TRUE(fs::is_empty(dir.path));
}

// ---- Failures of both writers

// Writes `frames` pages to `path` (a path, or a StagedFile) with the writer
// named `kind`; returns the first error, or "" when all went well.
template <class Target>
std::string write_with(const std::string& kind, const Target& path, int frames = 40) {
  auto page = sample_page();
  std::string error;
  // A picture is written in one call, so `frames` has no effect here. Any kind other than "png" is
  // taken as a GIF.
  if (kind == "png") return write_png(path, *page, error) ? "" : error;
  GifWriter writer;
  if (!writer.open(path, error)) return error;
  // Each frame flips the lowest bit of the next pixel, so no frame is unchanged and the colours
  // stay within 0 to 15. `frames` must not exceed the number of pixels in a page.
  for (int i = 0; i < frames; ++i) {
    (*page)[i] ^= 1;  // a small change per frame
    if (!writer.add_frame(*page, 5, error)) return error;
  }
  // An error may first show when the file is finished, so this result counts as much as those of
  // the frames.
  return writer.finish(error) ? "" : error;
}

class WriterFailure : public ::testing::TestWithParam<const char*> {};

TEST_P(WriterFailure, AnUnwritablePathIsNamedAndNothingIsLeft) {
  TempDir dir;
  // One path lies in a folder that does not exist, the other is itself a folder. The check after
  // the loop also shows that the missing folder was not created.
  for (const fs::path& path : {dir.path / "no-such-folder" / "out", dir.path}) {
    const std::string error = write_with(GetParam(), path.string());
    EXPECT_THAT(error, HasSubstr(path.string())) << path;
    EXPECT_THAT(error, HasSubstr("cannot write")) << path;
  }
  EXPECT_TRUE(fs::is_empty(dir.path));
}

// A disk that fails every write: the error names the path, and a device is
// never removed.
TEST_P(WriterFailure, AFullDiskIsReportedAndTheDeviceStays) {
  struct stat status {};
  // /dev/full is a Linux device on which every write fails for lack of space. The test is skipped
  // where it is missing or is not a character device.
  if (stat("/dev/full", &status) != 0 || !S_ISCHR(status.st_mode)) GTEST_SKIP() << "no /dev/full";
  const std::string error = write_with(GetParam(), "/dev/full", 2000);
  EXPECT_THAT(error, HasSubstr("cannot write"));
  EXPECT_THAT(error, HasSubstr("/dev/full"));
  // Looked up again, since a writer that cleaned up by deleting its path would have removed the
  // device.
  ASSERT_EQ(stat("/dev/full", &status), 0);
  EXPECT_TRUE(S_ISCHR(status.st_mode));
}

// Writes through a StagedFile under a file size limit of 1000 bytes and
// exits 0 if the write failed naming the path and left no file. Runs in a
// child process.
[[noreturn]] void write_under_size_limit(const std::string& kind, const std::string& path) {
  // Going over the limit raises this signal, which by default ends the process. When it is ignored
  // the write fails with an error instead, which is the case to test.
  std::signal(SIGXFSZ, SIG_IGN);
  // Sets the soft and the hard limit together. An ordinary process cannot raise the hard one
  // again, hence the child process.
  const rlimit limit{1000, 1000};
  setrlimit(RLIMIT_FSIZE, &limit);
  StagedFile staged;
  std::string error;
  // Exit code 2 tells a staged file that could not be created from a wrong result, which gives 1.
  if (!staged.create(path, error)) std::_Exit(2);
  // The writer is given the staged file, not the path, yet the explained error must contain the
  // path the caller asked for.
  error = staged.explain(write_with(kind, staged, 400));
  // _Exit runs no destructors, so the staged file has to be given up by hand before the folder is
  // checked.
  staged.abandon();
  const bool named = error.find(path) != std::string::npos;
  std::_Exit(named && fs::is_empty(fs::path(path).parent_path()) ? 0 : 1);
}

// A write that stops part way leaves no partial file behind.
TEST_P(WriterFailure, APartlyWrittenStagedFileIsRemoved) {
  TempDir dir;
  const std::string path = (dir.path / "partial").string();
  // The limit and the ignored signal end with the child. The folder belongs to the parent, whose
  // TempDir outlives it.
  EXPECT_EXIT(write_under_size_limit(GetParam(), path), ::testing::ExitedWithCode(0), "");
}

// The values are the kinds that write_with understands, so each WriterFailure test runs once per
// writer.
INSTANTIATE_TEST_SUITE_P(Writers, WriterFailure, ::testing::Values("png", "gif"));

}  // namespace
}  // namespace flackershow
