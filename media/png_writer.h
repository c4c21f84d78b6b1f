// A page as a PNG file: 640 x 350, 8-bit indexed (colour type palette, bit
// depth 8), the 16 colours of the palette as its PLTE and the colour indices
// as its pixel values. No other chunks. Pictures of other sizes over the same
// colours (the desktop icons) go the same way, with one index see-through if
// asked (a tRNS chunk).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "services/display.h"

namespace flackershow {

class StagedFile;

// Writes `page` to `path`, replacing a file already there. On failure (the
// path cannot be opened, libpng or the disk fails) returns false and sets
// `error` to one line naming the path and the cause, and leaves what it had
// written to the caller (media/staged_file.h removes it). Never throws.
bool write_png(const std::string& path, const Page& page, std::string& error);

// A width x height picture of colour indices 0-15, row by row.
struct IndexedImage {
  int width = 0, height = 0;
  std::span<const std::uint8_t> pixels;     // width * height indices
  std::optional<std::uint8_t> transparent;  // the index shown as see-through
};

// As above, for any picture; one whose pixels do not match its size is not
// written and gives an error.
bool write_png(const std::string& path, const IndexedImage& image, std::string& error);

// The same through the descriptor of `staged` (media/staged_file.h), the
// messages naming its path.
bool write_png(const StagedFile& staged, const Page& page, std::string& error);
bool write_png(const StagedFile& staged, const IndexedImage& image, std::string& error);

}  // namespace flackershow
