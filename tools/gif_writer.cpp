#include "tools/gif_writer.h"

#include <gif_lib.h>

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace flackershow {
namespace {

constexpr int transparent = 16;  // the index after the 16 colours
constexpr int colour_bits = 5;   // 32 entries: 16 colours, transparent, unused

}  // namespace

GifWriter::GifWriter() : previous_(std::make_unique<Page>()), row_(page_width) {}

GifWriter::~GifWriter() {
  if (gif_) {
    int error = 0;
    EGifCloseFile(gif_, &error);
  }
}

bool GifWriter::fail(std::string& error) {
  error = "cannot write the GIF " + path_ + ": " + GifErrorString(gif_ ? gif_->Error : 0);
  return false;
}

bool GifWriter::open(const std::string& path, std::string& error) {
  path_ = path;
  // Opened here rather than by giflib, so that the file gets the usual
  // permissions (giflib would make it private to its owner).
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = "cannot write the GIF " + path;
    return false;
  }
  int code = 0;
  gif_ = EGifOpenFileHandle(fd, &code);  // owns fd from here on
  if (!gif_) {
    ::close(fd);
    error = "cannot write the GIF " + path + ": " + GifErrorString(code);
    return false;
  }
  EGifSetGifVersion(gif_, true);
  GifColorType colours[1 << colour_bits]{};
  for (int i = 0; i < 16; ++i) colours[i] = {palette[i].r, palette[i].g, palette[i].b};
  ColorMapObject* map = GifMakeMapObject(1 << colour_bits, colours);
  const bool ok = map && EGifPutScreenDesc(gif_, page_width, page_height, colour_bits, 0, map) ==
                             GIF_OK;
  GifFreeMapObject(map);
  if (!ok) return fail(error);
  // Loop forever.
  static const unsigned char netscape[] = "NETSCAPE2.0";
  static const unsigned char loop[] = {1, 0, 0};
  if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
      EGifPutExtensionBlock(gif_, 11, netscape) != GIF_OK ||
      EGifPutExtensionBlock(gif_, 3, loop) != GIF_OK || EGifPutExtensionTrailer(gif_) != GIF_OK) {
    return fail(error);
  }
  return true;
}

bool GifWriter::add_frame(const Page& page, int delay, std::string& error) {
  // The rectangle that changed since the previous frame; for an unchanged
  // frame one transparent pixel, so that its time still passes.
  int x0 = 0, y0 = 0, x1 = page_width - 1, y1 = page_height - 1;
  if (!first_) {
    x0 = page_width, y0 = page_height, x1 = -1, y1 = -1;
    for (int y = 0; y < page_height; ++y) {
      const std::uint8_t* a = page.data() + y * page_width;
      const std::uint8_t* b = previous_->data() + y * page_width;
      if (std::memcmp(a, b, page_width) == 0) continue;
      int left = 0, right = page_width - 1;
      while (a[left] == b[left]) ++left;
      while (a[right] == b[right]) --right;
      x0 = std::min(x0, left), x1 = std::max(x1, right);
      y0 = std::min(y0, y), y1 = y;
    }
    if (x1 < 0) x0 = x1 = y0 = y1 = 0;
  }

  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.DelayTime = delay;
  control.TransparentColor = first_ ? NO_TRANSPARENT_COLOR : transparent;
  GifByteType extension[4];
  const std::size_t length = EGifGCBToExtension(&control, extension);
  if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) !=
          GIF_OK ||
      EGifPutImageDesc(gif_, x0, y0, x1 - x0 + 1, y1 - y0 + 1, false, nullptr) != GIF_OK) {
    return fail(error);
  }
  for (int y = y0; y <= y1; ++y) {
    const std::uint8_t* a = page.data() + y * page_width;
    const std::uint8_t* b = previous_->data() + y * page_width;
    for (int x = x0; x <= x1; ++x) {
      row_[x - x0] = (!first_ && a[x] == b[x]) ? transparent : a[x];
    }
    if (EGifPutLine(gif_, row_.data(), x1 - x0 + 1) != GIF_OK) return fail(error);
  }
  *previous_ = page;
  first_ = false;
  return true;
}

bool GifWriter::finish(std::string& error) {
  int code = 0;
  GifFileType* gif = gif_;
  gif_ = nullptr;
  if (EGifCloseFile(gif, &code) != GIF_OK) {
    error = "cannot write the GIF " + path_ + ": " + GifErrorString(code);
    return false;
  }
  return true;
}

}  // namespace flackershow
