#include "media/gif_writer.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "media/staged_file.h"
#include "picture/page_diff.h"

namespace flackershow {
namespace {

constexpr int colour_bits = 4;
static_assert(palette.size() == 1u << colour_bits, "the colour table is exactly the palette");

// The system's reason for a failed write or close (read from errno, so call
// this straight after the failure), else giflib's words for the error code.
std::string giflib_cause(int code) {
  if ((code == E_GIF_ERR_WRITE_FAILED || code == E_GIF_ERR_DISK_IS_FULL ||
       code == E_GIF_ERR_CLOSE_FAILED) &&
      errno != 0) {
    return std::strerror(errno);
  }
  const char* text = GifErrorString(code);
  return text ? text : "giflib failed";
}

// A bit for each colour that the pixels of `rect` changing from `before` to
// `after` take.
unsigned changed_colours(const Page& after, const Page& before, const Rect& rect) {
  unsigned used = 0;
  for (int y = rect.y; y < rect.y + rect.h; ++y) {
    const std::uint8_t* a = after.data() + y * page_width;
    const std::uint8_t* b = before.data() + y * page_width;
    for (int x = rect.x; x < rect.x + rect.w; ++x) {
      if (a[x] != b[x]) used |= 1u << (a[x] & 15);
    }
  }
  return used;
}

const PageScale& page_scale() {
  static const PageScale scale(page_width, page_height);
  return scale;
}

}  // namespace

GifWriter::GifWriter() : mirror_(std::make_unique<PageMirror>()) {}

GifWriter::~GifWriter() { abandon(); }

void GifWriter::abandon() {
  if (!gif_) return;
  int code = 0;
  EGifCloseFile(gif_, &code);  // frees gif_ whatever it returns
  gif_ = nullptr;
}

bool GifWriter::fail(const std::string& cause, std::string& error) {
  error = "cannot write the GIF " + path_ + ": " + cause;
  abandon();
  return false;
}

bool GifWriter::open(const std::string& path, std::string& error) {
  return open(path, page_scale(), error);
}

bool GifWriter::open(const std::string& path, const PageScale& scale, std::string& error) {
  if (gif_) {
    error = "cannot open the GIF " + path + ": " + path_ + " is still open";
    return false;
  }
  // Opened here rather than by giflib, which would make the file private to
  // its owner.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = "cannot write the GIF " + path + ": " + std::strerror(errno);
    return false;
  }
  return start(fd, path, scale, error);
}

bool GifWriter::open(const StagedFile& staged, std::string& error) {
  return open(staged, page_scale(), error);
}

bool GifWriter::open(const StagedFile& staged, const PageScale& scale, std::string& error) {
  if (gif_) {
    error = "cannot open the GIF " + staged.path() + ": " + path_ + " is still open";
    return false;
  }
  // A copy, as giflib closes what it writes to.
  const int fd = staged.descriptor() < 0 ? -1 : fcntl(staged.descriptor(), F_DUPFD_CLOEXEC, 3);
  if (fd < 0) {
    error = "cannot write the GIF " + staged.path() + ": " +
            std::strerror(staged.descriptor() < 0 ? EBADF : errno);
    return false;
  }
  return start(fd, staged.path(), scale, error);
}

bool GifWriter::start(int fd, const std::string& path, const PageScale& scale, std::string& error) {
  path_ = path;
  first_frame_ = true;
  mirror_->forget();
  scale_ = &scale;
  line_.resize(scale.width());
  row_.resize(scale.width());
  errno = 0;
  int code = 0;
  gif_ = EGifOpenFileHandle(fd, &code);  // owns fd from here on
  if (!gif_) {
    ::close(fd);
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
  const int put = EGifPutScreenDesc(gif_, scale.width(), scale.height(), colour_bits, 0, map);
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
  // The whole page first: the mirror was forgotten at open.
  const Rect rect = mirror_->changed(page);
  // Equal pages still need an image: the top left pixel, written transparent.
  Rect out = scale_->covering(rect);
  if (out.empty()) out = {0, 0, 1, 1};
  // Any colour that no changed pixel takes can be transparent.
  const unsigned used = first_frame_ ? 0 : changed_colours(page, mirror_->shown(), rect);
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
      EGifPutImageDesc(gif_, out.x, out.y, out.w, out.h, false, nullptr) != GIF_OK) {
    return fail(giflib_cause(gif_->Error), error);
  }
  if (!put_image(page, rect, out, transparent, error)) return false;
  first_frame_ = false;
  return true;
}

// The rows of `out`, then the mirror brought up to `page` in `page_rect`.
bool GifWriter::put_image(const Page& page, const Rect& page_rect, const Rect& out, int transparent,
                          std::string& error) {
  const Page& shown = mirror_->shown();
  int composed_row = -1;
  for (int y = out.y; y < out.y + out.h; ++y) {
    const int source = scale_->source_row(y);
    // Rows that show the same page row are composed once.
    if (source != composed_row) {
      const std::uint8_t* a = page.data() + source * page_width;
      const std::uint8_t* b = shown.data() + source * page_width;
      for (int x = out.x; x < out.x + out.w; ++x) {
        const int from = scale_->source_column(x);
        const bool keep = transparent == NO_TRANSPARENT_COLOR || a[from] != b[from];
        line_[x - out.x] = keep ? a[from] : static_cast<std::uint8_t>(transparent);
      }
      composed_row = source;
    }
    // Always through row_: giflib masks the line it is given in place.
    std::memcpy(row_.data(), line_.data(), out.w);
    if (EGifPutLine(gif_, row_.data(), out.w) != GIF_OK) {
      return fail(giflib_cause(gif_->Error), error);
    }
  }
  mirror_->take(page, page_rect);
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
    return false;
  }
  return true;
}

}  // namespace flackershow
