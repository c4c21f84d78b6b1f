// flackershow-icon: the desktop icons, made from a frame that
// flackershow-record wrote.
//
//   flackershow-icon FRAME.png OUT.png SIZE
//
// Crops the candle (everything that is not the black background), widens the
// crop to a square as the monitor showed it (a pixel of the 640 x 350 screen
// is 35 wide to 48 high) with a small margin, and scales it to SIZE x SIZE in
// the same 16 colours, the background see-through. Each icon pixel takes the
// colour that covers most of its area, or stays see-through when the
// background covers over two thirds of it (so that the flame still shows at
// 16 pixels): no colour is invented and edges stay sharp.
// Exit status: 0 done, 1 the frame cannot be read or the icon written, 2 usage.
#include <png.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "media/png_writer.h"
#include "media/staged_file.h"
#include "services/display.h"

namespace flackershow {
namespace {

constexpr std::uint8_t background = 0;
// A pixel's width over its height on the 4:3 monitor.
constexpr double pixel_aspect = 35.0 / 48.0;
// Space around the candle, as a share of the icon's side on each edge.
constexpr double margin = 1.0 / 32.0;
// Samples per icon pixel along each axis.
constexpr int samples = 8;

struct Frame {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // colour indices

  std::uint8_t at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return background;
    return pixels[static_cast<std::size_t>(y) * width + x];
  }
};

// Reads an RGB picture and turns it back into colour indices; a colour that is
// not one of the 16 means the file is not one of the recorder's frames.
bool read_frame(const std::string& path, Frame& frame, std::string& error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    error = "cannot read " + path + ": " + image.message;
    return false;
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
    error = "cannot read " + path + ": " + image.message;
    png_image_free(&image);
    return false;
  }
  frame.width = static_cast<int>(image.width);
  frame.height = static_cast<int>(image.height);
  frame.pixels.resize(rgb.size() / 3);
  for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
    const Rgb colour{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
    auto found = std::find_if(palette.begin(), palette.end(), [&](const Rgb& p) {
      return p.r == colour.r && p.g == colour.g && p.b == colour.b;
    });
    if (found == palette.end()) {
      error = path + " has colours outside the 16 of the screen";
      return false;
    }
    frame.pixels[i] = static_cast<std::uint8_t>(found - palette.begin());
  }
  return true;
}

// The part of the frame the icon shows, in frame pixels.
struct Crop {
  double left, top, width, height;
};

bool crop_candle(const Frame& frame, Crop& crop) {
  int left = frame.width, right = -1, top = frame.height, bottom = -1;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      if (frame.at(x, y) == background) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return false;
  // The side of the square in rows, then its width in pixels.
  const double rows =
      std::max<double>(bottom - top + 1, (right - left + 1) * pixel_aspect) / (1 - 2 * margin);
  const double columns = rows / pixel_aspect;
  crop = {(left + right + 1 - columns) / 2, (top + bottom + 1 - rows) / 2, columns, rows};
  return true;
}

std::vector<std::uint8_t> scale(const Frame& frame, const Crop& crop, int size) {
  std::vector<std::uint8_t> icon(static_cast<std::size_t>(size) * size);
  for (int j = 0; j < size; ++j) {
    for (int i = 0; i < size; ++i) {
      std::array<int, palette.size()> count{};
      for (int b = 0; b < samples; ++b) {
        for (int a = 0; a < samples; ++a) {
          const double x = crop.left + (i + (a + 0.5) / samples) * crop.width / size;
          const double y = crop.top + (j + (b + 0.5) / samples) * crop.height / size;
          ++count[frame.at(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)))];
        }
      }
      auto most = std::max_element(count.begin() + 1, count.end());
      icon[static_cast<std::size_t>(j) * size + i] =
          3 * count[background] > 2 * samples * samples
              ? background
              : static_cast<std::uint8_t>(most - count.begin());
    }
  }
  return icon;
}

}  // namespace
}  // namespace flackershow

int main(int argc, char** argv) {
  using namespace flackershow;
  int size = 0;
  if (argc == 4) {
    std::string_view text = argv[3];
    auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), size);
    if (failure != std::errc() || end != text.data() + text.size()) size = 0;
  }
  if (size < 1 || size > 1024) {
    std::fputs("usage: flackershow-icon FRAME.png OUT.png SIZE (SIZE from 1 to 1024)\n", stderr);
    return 2;
  }
  Frame frame;
  std::string error;
  if (!read_frame(argv[1], frame, error)) {
    std::fprintf(stderr, "flackershow-icon: %s\n", error.c_str());
    return 1;
  }
  Crop crop{};
  if (!crop_candle(frame, crop)) {
    std::fprintf(stderr, "flackershow-icon: %s shows nothing but background\n", argv[1]);
    return 1;
  }
  const std::vector<std::uint8_t> icon = scale(frame, crop, size);
  // Whole or not at all, so that a failed build leaves no icon to trust.
  StagedFile staged;
  if (!staged.create(argv[2], error)) {
    std::fprintf(stderr, "flackershow-icon: cannot write %s: %s\n", argv[2], error.c_str());
    return 1;
  }
  if (!write_png(staged, IndexedImage{size, size, icon, background}, error) ||
      !staged.commit(error)) {
    std::fprintf(stderr, "flackershow-icon: %s\n", staged.explain(error).c_str());
    return 1;
  }
  return 0;
}
