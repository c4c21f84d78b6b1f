// A video read back through FFmpeg's libraries, for the tests and benchmarks
// that check what the video writer made: the stream's codec, size and times, and every frame
// decoded to RGB with the colour matrix and range the stream is tagged with.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "picture/scale.h"
#include "services/display.h"

namespace flackershow {

struct VideoInfo {
  std::string codec;         // "h264", "vp9"
  std::string pixel_format;  // "yuv420p"
  int width = 0, height = 0;
  double duration = 0;      // seconds, of the container
  std::int64_t frames = 0;  // as the container counts them (0: not known)
  std::int64_t time_base_numerator = 0, time_base_denominator = 0;
};

struct VideoFrame {
  double start = 0;         // seconds
  double duration = 0;      // seconds
  std::vector<Rgb> pixels;  // width x height, row after row
};

class VideoReader {
 public:
  VideoReader();
  ~VideoReader();
  VideoReader(const VideoReader&) = delete;
  VideoReader& operator=(const VideoReader&) = delete;

  bool open(const std::string& path, std::string& error);
  const VideoInfo& info() const { return info_; }
  // The next frame in showing order; false at the end (error empty) or on
  // failure (error set).
  bool next(VideoFrame& frame, std::string& error);

 private:
  struct Decoder;
  std::unique_ptr<Decoder> decoder_;
  VideoInfo info_;
};

// The peak signal-to-noise ratio of `got` against `want` over their RGB
// channels, in dB; infinity when they are equal, 0 when their sizes differ.
double psnr(const std::vector<Rgb>& got, const std::vector<Rgb>& want);
// The same in two steps, for a picture whose error is summed in parts: the
// sum of the squared differences of the channels of `pixels` pixels, and the
// PSNR of a picture of `pixels` pixels with that error.
double squared_error(const Rgb* got, const Rgb* want, std::size_t pixels);
double psnr_of(double error, std::size_t pixels);

// What a frame of `page` should look like at `scale`: the exact picture a
// decoded frame is held against.
std::vector<Rgb> exact_picture(const Page& page, const PageScale& scale);

// `ticks` of the PC's clock in seconds, as a video's times count them.
double tick_seconds(double ticks);

}  // namespace flackershow
