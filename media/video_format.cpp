/*
 * Derives a video's format from its path and its width from its height.
 */
#include "media/video_format.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace flackershow {

std::optional<VideoFormat> video_format_for(std::string_view path) {
  auto ends_with = [&](std::string_view ending) {
    // A path that is nothing but the ending is refused.
    if (path.size() <= ending.size()) return false;
    return std::equal(ending.begin(), ending.end(), path.end() - ending.size(), [](char a, char b) {
      return a == std::tolower(static_cast<unsigned char>(b));
    });
  };
  if (ends_with(".mp4")) return VideoFormat::mp4;
  if (ends_with(".webm")) return VideoFormat::webm;
  return std::nullopt;
}

bool valid_video_height(int height) {
  return height % 2 == 0 && height >= video_min_height && height <= video_max_height;
}

// Doubling a rounded number keeps the width even: 350 gives 233.33, then 233, then 466.
int video_width_for(int height) { return 2 * static_cast<int>(std::lround(height * 2 / 3.0)); }

}  // namespace flackershow
