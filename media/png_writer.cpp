/*
 * Turns a picture of palette indices into an indexed PNG through libpng, on a stdio stream opened
 * from a path or from a copy of a staged file's descriptor. Each entry point checks the picture
 * before it opens anything, then hands the stream to write_and_close, which closes it whether or
 * not the encoding worked. libpng's errors come back by a jump into write_image, which frees
 * libpng's structures and returns false with the message in a PngFailure.
 */
#include "media/png_writer.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "media/staged_file.h"

namespace flackershow {
namespace {

// Where libpng's error handler leaves its message before it jumps back.
struct PngFailure {
  char message[160];
};

// Must not return, as libpng cannot go on after an error. The jump lands in the setjmp of
// write_image; a message over 159 characters is cut to fit.
[[noreturn]] void on_png_error(png_structp png, png_const_charp message) {
  auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
  std::snprintf(failure->message, sizeof failure->message, "%s", message);
  png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp, so nothing with a destructor lives in this
// function, and nothing set after the setjmp is read after the jump.
bool write_image(std::FILE* file, const IndexedImage& image, PngFailure& failure) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, on_png_error, on_png_warning);
  if (!png) {
    std::snprintf(failure.message, sizeof failure.message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    std::snprintf(failure.message, sizeof failure.message, "out of memory");
    return false;
  }
  // Zero when first passed, 1 when on_png_error jumps back. It stands before the first call that
  // writes, and the stream stays open for the caller to close.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[palette.size()];
  for (std::size_t i = 0; i < palette.size(); ++i) {
    colours[i] = {palette[i].r, palette[i].g, palette[i].b};
  }
  png_set_PLTE(png, info, colours, static_cast<int>(palette.size()));
  // Opaque but for the one see-through index: a tRNS entry per index up to it.
  png_byte alpha[palette.size()];
  if (image.transparent) {
    std::memset(alpha, 255, sizeof alpha);
    alpha[*image.transparent] = 0;
    // With index 5 see-through, six entries are written: five of 255, then a 0. Later indices have
    // no entry, which PNG takes as opaque.
    png_set_tRNS(png, info, alpha, *image.transparent + 1, nullptr);
  }
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y) {
    png_write_row(png, image.pixels.data() + static_cast<std::size_t>(y) * image.width);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// The bound on the see-through index also keeps write_image inside its alpha table.
bool valid(const IndexedImage& image) {
  return image.width > 0 && image.height > 0 &&
         image.pixels.size() == static_cast<std::size_t>(image.width) * image.height &&
         !(image.transparent && *image.transparent >= palette.size());
}

// Writes `image` to `file` and closes it; messages name `path`.
bool write_and_close(std::FILE* file, const std::string& path, const IndexedImage& image,
                     std::string& error) {
  PngFailure failure{};
  // Cleared so that a system reason is added to the message only if one arose during the writing.
  errno = 0;
  bool ok = write_image(file, image, failure);
  if (!ok) {
    error = "cannot write " + path + ": " + failure.message;
    if (errno != 0) error += std::string(" (") + std::strerror(errno) + ")";
  }
  // Buffered data reaches the disk only here, so a full disk may show now.
  if (std::fclose(file) != 0 && ok) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    // Reached only if the encoding worked, so an earlier error is not overwritten by one from
    // closing.
    ok = false;
  }
  return ok;
}

}  // namespace

bool write_png(const std::string& path, const Page& page, std::string& error) {
  return write_png(path, IndexedImage{page_width, page_height, page, {}}, error);
}

bool write_png(const std::string& path, const IndexedImage& image, std::string& error) {
  if (!valid(image)) {
    error = "cannot write " + path + ": not a picture of colour indices";
    return false;
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  return write_and_close(file, path, image, error);
}

bool write_png(const StagedFile& staged, const Page& page, std::string& error) {
  return write_png(staged, IndexedImage{page_width, page_height, page, {}}, error);
}

bool write_png(const StagedFile& staged, const IndexedImage& image, std::string& error) {
  const std::string& path = staged.path();
  if (!valid(image)) {
    error = "cannot write " + path + ": not a picture of colour indices";
    return false;
  }
  // A copy, as fclose closes what it is given while the staged file still needs its own descriptor
  // to commit. The 3 keeps it clear of the standard streams.
  const int fd = staged.descriptor() < 0 ? -1 : fcntl(staged.descriptor(), F_DUPFD_CLOEXEC, 3);
  std::FILE* file = fd < 0 ? nullptr : fdopen(fd, "wb");
  if (!file) {
    error = "cannot write " + path + ": " + std::strerror(fd < 0 ? EBADF : errno);
    // Without a stream nothing else would close the copy. This comes after the message, as close
    // may change errno.
    if (fd >= 0) ::close(fd);
    return false;
  }
  return write_and_close(file, path, image, error);
}

}  // namespace flackershow
