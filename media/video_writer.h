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
//
// FFmpeg is reached through the video module (media/video_encoder.h), which
// the first open loads, so that a program that writes no video never maps
// FFmpeg's libraries. The module is looked for at one place only, fixed
// relative to the running executable (video_module_path()), never through
// the current folder or the environment; where it cannot be loaded, open
// fails naming it and why.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "media/video_format.h"
#include "services/display.h"

namespace flackershow {

class StagedFile;
class VideoEncoder;

class VideoWriter {
 public:
  VideoWriter();
  // A writer destroyed while open abandons its video.
  ~VideoWriter();
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  // Starts a video for `path` (its ending names the format) at `height`.
  bool open(const std::string& path, int height, std::string& error);
  // The same through the descriptor of `staged` (media/staged_file.h), in
  // `format`, the messages naming its path.
  bool open(const StagedFile& staged, VideoFormat format, int height, std::string& error);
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
  bool load(const std::string& path, std::string& error);

  std::unique_ptr<VideoEncoder> encoder_;  // made by the module at the first open
};

// Where the video module is looked for: the folder the build placed it in
// relative to the running executable (/proc/self/exe), the same in the build
// tree and where the programs are installed.
std::string video_module_path();

}  // namespace flackershow
