// A page as a PNG file: 640 x 350 (or the size of the picture given), 8-bit indexed (colour type
// palette, bit depth 8), the 16 colours of the palette as its PLTE and the colour indices as its
// pixel values. No other chunks.
#pragma once

#include <string>

#include "media/scale.h"
#include "services/video.h"

namespace flackershow {

// Writes `page` to `path`, replacing a file already there. On failure (the
// path cannot be opened, libpng or the disk fails) returns false and sets
// `error` to one line naming the path and the cause; a regular file it had
// begun to write is removed, while a device or pipe named by `path` is left
// alone. Never throws.
bool write_png(const std::string& path, const Page& page, std::string& error);
// The same for a picture of any size (PictureView, media/scale.h), such as a
// page scaled to 4:3.
bool write_png(const std::string& path, const PictureView& picture, std::string& error);

}  // namespace flackershow
