// Pictures the recorder and the writers make, read back with libpng and
// giflib for the tests: indexed PNGs in the 16 colours, GIFs composed frame by
// frame, and a picture of any size sampled back at the page pixels' centres.
#pragma once

#include <gif_lib.h>
#include <png.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "picture/page_diff.h"
#include "services/display.h"

namespace flackershow {

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // colour indices
};

// An indexed PNG whose palette is the 16 colours, as indices; none for any
// other file.
inline std::optional<Picture> read_png(const std::filesystem::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  if (!(image.format & PNG_FORMAT_FLAG_COLORMAP) || image.colormap_entries != 16) {
    png_image_free(&image);
    return {};
  }
  image.format = PNG_FORMAT_RGB_COLORMAP;
  Picture picture{static_cast<int>(image.width), static_cast<int>(image.height), {}};
  picture.pixels.resize(PNG_IMAGE_SIZE(image));
  std::vector<std::uint8_t> colours(PNG_IMAGE_COLORMAP_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, colours.data())) return {};
  for (int i = 0; i < 16; ++i) {
    if (colours[3 * i] != palette[i].r || colours[3 * i + 1] != palette[i].g ||
        colours[3 * i + 2] != palette[i].b) {
      return {};
    }
  }
  return picture;
}

// The picture sampled at the centre of each page pixel: pixel (x, y) of the
// page covers [x, x + 1) x [y, y + 1) in page units, so its centre falls in
// picture pixel floor((x + 1/2) * W / 640), floor((y + 1/2) * H / 350).
inline std::unique_ptr<Page> sample_back(const Picture& picture) {
  auto page = std::make_unique<Page>();
  for (int y = 0; y < page_height; ++y) {
    const int oy = (2 * y + 1) * picture.height / (2 * page_height);
    for (int x = 0; x < page_width; ++x) {
      const int ox = (2 * x + 1) * picture.width / (2 * page_width);
      (*page)[y * page_width + x] =
          picture.pixels[static_cast<std::size_t>(oy) * picture.width + ox];
    }
  }
  return page;
}

// Each frame of a GIF composed in order, with its delay and the rectangle
// its image covers.
struct Gif {
  int width = 0, height = 0;
  std::vector<Picture> pictures;
  std::vector<int> delays;
  std::vector<Rect> images;
};

inline std::optional<Gif> read_gif(const std::filesystem::path& path) {
  int code = 0;
  GifFileType* file = DGifOpenFileName(path.c_str(), &code);
  if (!file) return {};
  if (DGifSlurp(file) != GIF_OK) {
    DGifCloseFile(file, &code);
    return {};
  }
  Gif gif{file->SWidth, file->SHeight, {}, {}, {}};
  Picture shown{gif.width, gif.height,
                std::vector<std::uint8_t>(static_cast<std::size_t>(gif.width) * gif.height)};
  for (int i = 0; i < file->ImageCount; ++i) {
    const SavedImage& image = file->SavedImages[i];
    GraphicsControlBlock control{};
    DGifSavedExtensionToGCB(file, i, &control);
    const GifImageDesc& d = image.ImageDesc;
    for (int y = 0; y < d.Height; ++y) {
      for (int x = 0; x < d.Width; ++x) {
        const int v = image.RasterBits[y * d.Width + x];
        if (v != control.TransparentColor) {
          shown.pixels[static_cast<std::size_t>(d.Top + y) * gif.width + d.Left + x] =
              static_cast<std::uint8_t>(v);
        }
      }
    }
    gif.pictures.push_back(shown);
    gif.delays.push_back(control.DelayTime);
    gif.images.push_back({d.Left, d.Top, d.Width, d.Height});
  }
  DGifCloseFile(file, &code);
  return gif;
}

}  // namespace flackershow
