// What names and sizes a video of the pages can have, and the clock it counts
// in: the part of the video writer that needs no codec library.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace flackershow {

enum class VideoFormat { mp4, webm };

// The format that a path's ending names (".mp4" or ".webm", in any case).
std::optional<VideoFormat> video_format_for(std::string_view path);

inline constexpr int video_default_height = 960;
inline constexpr int video_min_height = 350;
inline constexpr int video_max_height = 2160;

// Whether `height` is one a video can have: even, 350 to 2160.
bool valid_video_height(int height);
// 4/3 of `height`, rounded to even.
int video_width_for(int height);

// One tick of the PC's clock, 65536 / 1193182 s, as a fraction of seconds.
inline constexpr std::int64_t tick_numerator = 32768;
inline constexpr std::int64_t tick_denominator = 596591;

}  // namespace flackershow
