// A video of a candle's life checked against the exact pictures of the same
// run (the program over the headless host), frame by frame: its frame count,
// codec, size, duration against the ticks, and the least and mean PSNR.
//
//   video_life check FILE [FRAMES [HEIGHT]]
//
// FILE is `flackershow-record --until FRAMES --video FILE [--video-height
// HEIGHT]`. Prints one line of `key=value` figures.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "media/video_format.h"
#include "picture/page_diff.h"
#include "picture/scale.h"
#include "tests/support/headless_run.h"
#include "tests/support/video_reader.h"

namespace flackershow {
namespace {

// Hands every frame's page and the ticks it is shown for to `sink`, the last
// frame for one tick, as the recorder times them.
using Sink = std::function<void(const Page&, std::int64_t)>;
void run_life(std::int64_t until, const Sink& sink) {
  testing::HeadlessRun run;
  auto pending = std::make_unique<Page>();
  std::uint64_t pending_poll = 0;
  run.run(until, [&](const testing::FrameSeen& frame) {
    if (frame.number > 1) sink(*pending, static_cast<std::int64_t>(frame.polled - pending_poll));
    *pending = frame.page();
    pending_poll = frame.polled;
    if (frame.number == static_cast<std::uint64_t>(until)) sink(*pending, 1);
  });
}

[[noreturn]] void die(const std::string& message) {
  std::fprintf(stderr, "video_life: %s\n", message.c_str());
  std::exit(1);
}

// The squared error of each row of a picture against the exact one, worked
// out again only for rows that changed since the frame before.
class RowErrors {
 public:
  RowErrors(int width, int height)
      : width_(width),
        got_(static_cast<std::size_t>(width) * height),
        want_(got_.size()),
        sse_(height) {}

  // The PSNR of `got` against `want`, in dB (capped at 99 for equal ones).
  double psnr(const std::vector<Rgb>& got, const std::vector<Rgb>& want) {
    double sum = 0;
    for (std::size_t y = 0; y < sse_.size(); ++y) {
      const std::size_t at = y * width_;
      const std::size_t bytes = width_ * sizeof(Rgb);
      if (first_ || std::memcmp(&got[at], &got_[at], bytes) != 0 ||
          std::memcmp(&want[at], &want_[at], bytes) != 0) {
        std::memcpy(&got_[at], &got[at], bytes);
        std::memcpy(&want_[at], &want[at], bytes);
        sse_[y] = squared_error(&got[at], &want[at], width_);
      }
      sum += sse_[y];
    }
    first_ = false;
    return std::min(99.0, psnr_of(sum, got.size()));
  }

 private:
  std::size_t width_;
  std::vector<Rgb> got_, want_;
  std::vector<double> sse_;
  bool first_ = true;
};

void check(const std::string& path, std::int64_t until, int height) {
  VideoReader reader;
  std::string error;
  if (!reader.open(path, error)) die(error);
  const PageScale scale(video_width_for(height), height);
  std::vector<std::uint8_t> indices(static_cast<std::size_t>(scale.width()) * scale.height());
  std::vector<Rgb> want(indices.size());
  RowErrors errors(scale.width(), scale.height());
  auto shown = std::make_unique<PageMirror>();  // the page the video showed last
  VideoFrame frame;
  std::int64_t frames = 0, ticks = 0;
  double lowest = std::numeric_limits<double>::infinity(), sum = 0;
  run_life(until, [&](const Page& page, std::int64_t lasts) {
    if (!reader.next(frame, error)) die("frame " + std::to_string(frames + 1) + ": " + error);
    const Rect out = scale.covering(shown->update(page));
    scale.scale(page, out, indices.data());
    for (int y = out.y; y < out.y + out.h; ++y) {
      for (int x = out.x; x < out.x + out.w; ++x) {
        const std::size_t at = static_cast<std::size_t>(y) * scale.width() + x;
        want[at] = palette[indices[at]];
      }
    }
    const double db = errors.psnr(frame.pixels, want);
    lowest = std::min(lowest, db);
    sum += db;
    ++frames;
    ticks += lasts;
  });
  if (reader.next(frame, error)) die("more frames in the video than in the run");
  const double exact = tick_seconds(static_cast<double>(ticks));
  std::printf(
      "frames=%jd codec=%s size=%dx%d duration=%.4f exact=%.4f psnr_min=%.2f psnr_mean=%.2f\n",
      static_cast<std::intmax_t>(frames), reader.info().codec.c_str(), reader.info().width,
      reader.info().height, reader.info().duration, exact, lowest,
      sum / static_cast<double>(frames));
}

}  // namespace
}  // namespace flackershow

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: video_life check FILE [FRAMES [HEIGHT]]\n");
    return 2;
  }
  const std::string mode = argv[1];
  const std::int64_t until = argc > 3 ? std::atoll(argv[3]) : 16300;
  const int height = argc > 4 ? std::atoi(argv[4]) : flackershow::video_default_height;
  if (until < 1) return 2;
  if (mode != "check") return 2;
  flackershow::check(argv[2], until, height);
  return 0;
}
