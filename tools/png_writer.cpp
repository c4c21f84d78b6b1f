/*
 * Encodes one page as a palette PNG, and removes the file again if writing or closing it fails.
 * write_png owns the FILE from fopen to fclose; write_rows only drives libpng on it and returns
 * false on an error.
 */
#include "tools/png_writer.h"

#include <png.h>

#include <cstdio>

namespace flackershow {
namespace {

// libpng reports errors by longjmp; nothing with a destructor lives across
// the setjmp in write_rows.
bool write_rows(std::FILE* file, const Page& page) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // An error in a libpng call below jumps back here with a nonzero value and shares the cleanup of
  // a failed info allocation.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, page_width, page_height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[16];
  for (int i = 0; i < 16; ++i) colours[i] = {palette[i].r, palette[i].g, palette[i].b};
  png_set_PLTE(png, info, colours, 16);
  png_write_info(png, info);
  for (int y = 0; y < page_height; ++y) {
    png_write_row(png, page.data() + y * page_width);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool write_png(const std::string& path, const Page& page, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    error = "cannot write " + path;
    return false;
  }
  bool ok = write_rows(file, page);
  // fclose stands first so that it runs even after a failed write. Its result counts because
  // buffered bytes may reach the disk only now.
  ok = std::fclose(file) == 0 && ok;
  if (!ok) {
    std::remove(path.c_str());
    error = "cannot write " + path;
  }
  return ok;
}

}  // namespace flackershow
