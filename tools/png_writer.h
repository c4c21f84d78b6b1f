// A page as an 8-bit indexed PNG: 640 x 350, the 16-colour palette, pixel
// values the colour indices.
#pragma once

#include <string>

#include "services/video.h"

namespace flackershow {

// Writes `page` to `path`. On failure returns false with a message naming the
// path, and leaves no partial file behind.
bool write_png(const std::string& path, const Page& page, std::string& error);

}  // namespace flackershow
