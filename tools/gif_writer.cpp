#include "tools/gif_writer.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace flackershow {
namespace {

constexpr int colour_bits = 4;
static_assert(palette.size() == 1u << colour_bits, "the colour table is exactly the palette");

struct Rect {
  int left, top, right, bottom;  // inclusive
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};

std::uint64_t load_word(const std::uint8_t* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// First and last columns where two rows that differ somewhere differ, a word
// at a time (the pixel of lowest address is the word's low byte).
static_assert(std::endian::native == std::endian::little);
static_assert(page_width % 8 == 0);

int first_difference(const std::uint8_t* a, const std::uint8_t* b) {
  for (int x = 0;; x += 8) {
    if (const std::uint64_t d = load_word(a + x) ^ load_word(b + x)) {
      return x + std::countr_zero(d) / 8;
    }
  }
}

int last_difference(const std::uint8_t* a, const std::uint8_t* b) {
  for (int x = page_width - 8;; x -= 8) {
    if (const std::uint64_t d = load_word(a + x) ^ load_word(b + x)) {
      return x + 7 - std::countl_zero(d) / 8;
    }
  }
}

// The bounding rectangle of the pixels where `page` differs from `shown`;
// for equal pages the top left pixel, which is then written transparent.
Rect changed_rect(const Page& page, const Page& shown) {
  Rect rect{page_width, page_height, -1, -1};
  for (int y = 0; y < page_height; ++y) {
    const std::uint8_t* a = page.data() + y * page_width;
    const std::uint8_t* b = shown.data() + y * page_width;
    if (std::memcmp(a, b, page_width) == 0) continue;
    rect.left = std::min(rect.left, first_difference(a, b));
    rect.right = std::max(rect.right, last_difference(a, b));
    rect.top = std::min(rect.top, y);
    rect.bottom = y;
  }
  if (rect.right < 0) rect = {0, 0, 0, 0};
  return rect;
}

// giflib's words for an error code, with the system's reason for a failed
// write (read from errno, so call this straight after the failure).
std::string giflib_cause(int code) {
  const char* text = GifErrorString(code);
  std::string cause = text ? text : "giflib failed";
  if ((code == E_GIF_ERR_WRITE_FAILED || code == E_GIF_ERR_CLOSE_FAILED) && errno != 0) {
    cause += std::string(" (") + std::strerror(errno) + ")";
  }
  return cause;
}

}  // namespace

GifWriter::GifWriter()
    : shown_(std::make_unique<Page>()), row_(std::make_unique<std::uint8_t[]>(page_width)) {}

GifWriter::~GifWriter() { abandon(); }

void GifWriter::abandon() {
  if (!gif_) return;
  int code = 0;
  EGifCloseFile(gif_, &code);  // frees gif_ whatever it returns
  gif_ = nullptr;
  if (regular_file_) std::remove(path_.c_str());
}

bool GifWriter::fail(const std::string& cause, std::string& error) {
  error = "cannot write the GIF " + path_ + ": " + cause;
  abandon();
  return false;
}

bool GifWriter::open(const std::string& path, std::string& error) {
  if (gif_) {
    error = "cannot open the GIF " + path + ": " + path_ + " is still open";
    return false;
  }
  path_ = path;
  first_frame_ = true;
  // Opened here rather than by giflib, which would make the file private to
  // its owner.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = "cannot write the GIF " + path + ": " + std::strerror(errno);
    return false;
  }
  errno = 0;
  struct stat status {};
  regular_file_ = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  int code = 0;
  gif_ = EGifOpenFileHandle(fd, &code);  // owns fd from here on
  if (!gif_) {
    ::close(fd);
    if (regular_file_) std::remove(path.c_str());
    error = "cannot write the GIF " + path + ": " + giflib_cause(code);
    return false;
  }
  EGifSetGifVersion(gif_, true);

  GifColorType colours[palette.size()];
  for (std::size_t i = 0; i < palette.size(); ++i) {
    colours[i] = {palette[i].r, palette[i].g, palette[i].b};
  }
  ColorMapObject* map = GifMakeMapObject(static_cast<int>(palette.size()), colours);
  if (!map) return fail("out of memory", error);
  const int put = EGifPutScreenDesc(gif_, page_width, page_height, colour_bits, 0, map);
  GifFreeMapObject(map);
  if (put != GIF_OK) return fail(giflib_cause(gif_->Error), error);

  // Loop count 0: forever.
  static constexpr GifByteType netscape[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  static constexpr GifByteType loop_forever[] = {1, 0, 0};
  if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
      EGifPutExtensionBlock(gif_, sizeof netscape, netscape) != GIF_OK ||
      EGifPutExtensionBlock(gif_, sizeof loop_forever, loop_forever) != GIF_OK ||
      EGifPutExtensionTrailer(gif_) != GIF_OK) {
    return fail(giflib_cause(gif_->Error), error);
  }
  return true;
}

bool GifWriter::add_frame(const Page& page, int delay_centiseconds, std::string& error) {
  if (!gif_) {
    error = path_.empty() ? "cannot write a GIF frame: no GIF is open"
                          : "cannot write the GIF " + path_ + ": it is no longer open";
    return false;
  }
  if (delay_centiseconds < 0) {
    error = "cannot write the GIF " + path_ + ": a delay of " + std::to_string(delay_centiseconds) +
            " centiseconds is negative";
    return false;
  }
  // A delay longer than one frame can carry is shared evenly between this
  // frame and unchanged ones after it.
  const int parts =
      std::max(1, delay_centiseconds / max_delay + (delay_centiseconds % max_delay != 0));
  for (int part = 0; part < parts; ++part) {
    const int delay = delay_centiseconds / parts + (part < delay_centiseconds % parts ? 1 : 0);
    if (!put_frame(page, delay, error)) return false;
  }
  return true;
}

bool GifWriter::put_frame(const Page& page, int delay, std::string& error) {
  errno = 0;
  Page& shown = *shown_;
  const Rect rect =
      first_frame_ ? Rect{0, 0, page_width - 1, page_height - 1} : changed_rect(page, shown);
  // The colours the changed pixels take; any other one can be transparent.
  unsigned used = 0;
  if (!first_frame_) {
    for (int y = rect.top; y <= rect.bottom; ++y) {
      const std::uint8_t* a = page.data() + y * page_width;
      const std::uint8_t* b = shown.data() + y * page_width;
      for (int x = rect.left; x <= rect.right; ++x) {
        if (a[x] != b[x]) used |= 1u << (a[x] & 15);
      }
    }
  }
  const unsigned all = (1u << palette.size()) - 1;
  const int transparent = first_frame_ || used == all
                              ? NO_TRANSPARENT_COLOR
                              : std::bit_width(all & ~used) - 1;  // the highest free one

  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = delay;
  control.TransparentColor = transparent;
  GifByteType extension[4];
  const auto length = static_cast<int>(EGifGCBToExtension(&control, extension));
  if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, length, extension) != GIF_OK ||
      EGifPutImageDesc(gif_, rect.left, rect.top, rect.width(), rect.height(), false, nullptr) !=
          GIF_OK) {
    return fail(giflib_cause(gif_->Error), error);
  }

  std::uint8_t* row = row_.get();
  for (int y = rect.top; y <= rect.bottom; ++y) {
    const std::uint8_t* a = page.data() + y * page_width + rect.left;
    std::uint8_t* b = shown.data() + y * page_width + rect.left;
    // Always through row_: giflib masks the line it is given in place.
    if (transparent == NO_TRANSPARENT_COLOR) {
      std::memcpy(row, a, rect.width());
    } else {
      for (int x = 0; x < rect.width(); ++x) {
        row[x] = a[x] != b[x] ? a[x] : static_cast<std::uint8_t>(transparent);
      }
    }
    if (EGifPutLine(gif_, row, rect.width()) != GIF_OK) {
      return fail(giflib_cause(gif_->Error), error);
    }
    std::memcpy(b, a, rect.width());
  }
  first_frame_ = false;
  return true;
}

bool GifWriter::finish(std::string& error) {
  if (!gif_) {
    error = path_.empty() ? "cannot finish a GIF: no GIF is open"
                          : "cannot finish the GIF " + path_ + ": it is no longer open";
    return false;
  }
  int code = 0;
  GifFileType* gif = gif_;
  gif_ = nullptr;
  errno = 0;
  if (EGifCloseFile(gif, &code) != GIF_OK) {  // frees gif whatever it returns
    error = "cannot write the GIF " + path_ + ": " + giflib_cause(code);
    if (regular_file_) std::remove(path_.c_str());
    return false;
  }
  return true;
}

}  // namespace flackershow
