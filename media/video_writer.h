// Pages as a video through FFmpeg's libraries: an MP4 of H.264 (yuv420p,
// playable in every browser and phone) or a WebM of VP9, chosen by the
// file's ending.
//
// Always 4:3: `height` rows (even, 350 to 2160; 960 by default, the
// picture as the monitor showed it) and 4/3 of that, rounded to even, as the
// width. Every video pixel shows the page pixel under its centre (nearest
// neighbour, PageScale), in the palette's 16 colours converted to Y'CbCr once.
//
// Timing is exact: the stream counts in ticks of the PC's clock
// (65536 / 1193182 s), each frame starts at the sum of the ticks of those
// before it and lasts its own, so a video lasts exactly what its frames add
// up to. (A WebM stores times in milliseconds, each one rounded.)
//
// Quality: at the default size, and at any size with at least two video rows
// to a page row (700 rows or more), every frame decodes to 45 dB PSNR or
// better against the exact picture. Below that, 4:2:0's one chroma sample
// for 2 x 2 pixels cannot carry colour detail one page pixel wide, and even
// a lossless coding of the samples stays near 39 dB.
//
// Only the part of the picture that changed since the frame before is
// converted again, and the encoders are set for pictures that stay mostly
// still.
//
// The video is written to the path it is given (an MP4 needs a file it can
// seek in); the caller stages it (media/staged_file.h), and removes what a
// failed video leaves.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "services/display.h"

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

class VideoWriter {
 public:
  VideoWriter();
  // A writer destroyed while open abandons its video.
  ~VideoWriter();
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  // Starts a video for `path` (its ending names the format) at `height`.
  bool open(const std::string& path, int height, std::string& error);
  // The same, whatever the name of `path`, in `format` (a staged file's
  // temporary name ends otherwise).
  bool open_in_place(const std::string& path, VideoFormat format, int height, std::string& error);
  // Adds `page` as the next frame, shown for `ticks` (1 or more).
  bool add_frame(const Page& page, std::int64_t ticks, std::string& error);
  // Encodes what is left, completes the file and gives it its name. A video
  // needs at least one frame.
  bool finish(std::string& error);
  // Stops the video and closes its file; nothing if not open.
  void abandon();

  bool is_open() const;
  // Frames added and ticks they last, since open.
  std::int64_t frames() const;
  std::int64_t ticks() const;

  // Every call returns false on failure with `error` set to one line naming
  // the path and the cause (the system's reason where there is one), and
  // never throws. A failed open, add_frame or finish abandons the video;
  // later calls fail until the next open. Bad arguments or a call out of
  // order fail without touching the video.

 private:
  struct Encoder;
  bool fail(const std::string& cause, std::string& error);
  bool start(const std::string& path, std::optional<VideoFormat> format, int height,
             std::string& error);

  std::unique_ptr<Encoder> encoder_;  // null when not open
  std::string path_;
};

}  // namespace flackershow
