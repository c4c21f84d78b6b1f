// The picture writers: a GIF of a whole candle's life (16,300 frames) made
// from a synthetic candle that changes as the real one does, one GIF frame
// and one PNG page, each against a page memset. The whole-life case reports
// the GIF's size as the counter `bytes`.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/floor_reporter.h"
#include "media/gif_writer.h"
#include "media/png_writer.h"

namespace flackershow {
namespace {

constexpr int life_frames = 16300;
constexpr double frames_per_second = 18.20648193359375;

// A candle as the recorder sees it: a flame of about 17 x 23 pixels above the
// candle's top that changes every frame, a 5 x 7 wax drop running down the
// same column, and every 90 frames the candle one row shorter.
class SyntheticCandle {
 public:
  SyntheticCandle() : page_(std::make_unique<Page>()) {
    fill(0, 0, page_width, page_height, 0);
    fill(288, 300, 64, 25, 8);  // holder
    fill(300, 300, 8, 25, 7);
    fill(0, 325, page_width, 25, 6);  // table
    draw_body();
    draw_flame();
    draw_drop();
  }

  const Page& page() const { return *page_; }

  void advance() {
    ++frame_;
    fill(drop_left, drop_top_, 5, 7, 4);  // the drop's place, candle again
    if (frame_ % 90 == 0) {
      fill(body_left - 2, top_, body_width + 4, 1, 0);
      ++top_;
      // Burnt down: a new candle at full height, so that a run of any length
      // stays on the page.
      if (top_ > last_top) {
        fill(centre - 11, top_ - 25, 23, 25, 0);
        top_ = first_top;
      }
      draw_body();
    }
    if (next() % 5 != 0) ++drop_top_;
    if (drop_top_ + 7 >= 300 || drop_top_ < top_ + 2) drop_top_ = top_ + 2;
    draw_flame();
    draw_drop();
  }

 private:
  static constexpr int body_left = 290, body_width = 60, centre = 320, drop_left = 318;
  static constexpr int first_top = 68, last_top = 280;

  std::uint32_t next() {
    seed_ = seed_ * 1664525u + 1013904223u;
    return seed_ >> 16;
  }

  void fill(int x, int y, int w, int h, std::uint8_t colour) {
    for (int row = y; row < y + h; ++row) {
      std::fill_n(page_->data() + row * page_width + x, w, colour);
    }
  }

  void draw_body() {
    fill(body_left - 2, top_, body_width + 4, 1, 12);  // the rim
    fill(body_left, top_ + 1, body_width, 300 - top_ - 1, 4);
  }

  // A teardrop leaning with the sway: yellow, a cyan inside, a blue core and
  // the wick, its height and sway changing a little every frame.
  void draw_flame() {
    fill(centre - 11, top_ - 24, 23, 24, 0);
    const std::uint32_t r = next();
    if (r % 3 == 0) sway_ = std::clamp(sway_ + static_cast<int>(r / 3 % 3) - 1, -2, 2);
    const int height = 20 + static_cast<int>(r / 9 % 4);
    for (int row = 0; row < height; ++row) {
      const double t = (row + 1.0) / height;  // 0 at the tip, 1 at the base
      const int half = static_cast<int>(std::lround(8.0 * std::sqrt(t) * (1.0 - 0.35 * t * t)));
      const int lean = static_cast<int>(std::lround(sway_ * (1.0 - t) * 2.0));
      const int y = top_ - height + row;
      for (int dx = -half; dx <= half; ++dx) {
        std::uint8_t colour = 14;
        if (std::abs(dx) <= half - 2 && t > 0.35) colour = 11;
        if (std::abs(dx) <= half - 4 && t > 0.55) colour = 1;
        (*page_)[y * page_width + centre + lean + dx] = colour;
      }
    }
    fill(centre, top_ - 5, 1, 5, 7);  // the wick
  }

  void draw_drop() {
    static constexpr char shape[7][6] = {".xxx.", "xxxxx", "xxxxx", "xxxxx",
                                         "xxxxx", "xxxxx", ".xxx."};
    for (int row = 0; row < 7; ++row) {
      for (int col = 0; col < 5; ++col) {
        if (shape[row][col] == 'x') {
          (*page_)[(drop_top_ + row) * page_width + drop_left + col] = 12;
        }
      }
    }
  }

  std::unique_ptr<Page> page_;
  std::uint32_t seed_ = 12345;
  int frame_ = 0;
  int top_ = first_top;
  int drop_top_ = 70;
  int sway_ = 0;
};

// The delay of frame k, by cumulative rounding: 5, 6, 5, 6, ... centiseconds.
int delay_of(int k) {
  auto at = [](int frame) { return std::lround(frame * 100.0 / frames_per_second); };
  return static_cast<int>(at(k + 1) - at(k));
}

std::string temp_path(const char* name) {
  return (std::filesystem::temp_directory_path() /
          (std::string(name) + "-" + std::to_string(getpid())))
      .string();
}

void gif_candle_life(benchmark::State& state) {
  const std::string path = temp_path("gif-bench-life.gif");
  GifWriter writer;
  std::string error;
  for (auto _ : state) {
    SyntheticCandle candle;
    if (!writer.open(path, error)) state.SkipWithError(error.c_str());
    for (int k = 0; k < life_frames; ++k) {
      if (!writer.add_frame(candle.page(), delay_of(k), error)) state.SkipWithError(error.c_str());
      candle.advance();
    }
    if (!writer.finish(error)) state.SkipWithError(error.c_str());
  }
  std::error_code ignored;
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path, ignored));
  state.counters["frames"] = life_frames;
  std::filesystem::remove(path, ignored);
}

// The synthetic candle alone, to set against gif_candle_life.
void synthetic_candle_life(benchmark::State& state) {
  for (auto _ : state) {
    SyntheticCandle candle;
    for (int k = 0; k < life_frames; ++k) candle.advance();
    benchmark::DoNotOptimize(candle.page().data());
  }
}

// One later frame of the candle, into a GIF that is thrown away.
void gif_frame(benchmark::State& state) {
  SyntheticCandle candle;
  GifWriter writer;
  std::string error;
  if (!writer.open("/dev/null", error)) state.SkipWithError(error.c_str());
  writer.add_frame(candle.page(), 5, error);
  int k = 0;
  for (auto _ : state) {
    candle.advance();
    if (!writer.add_frame(candle.page(), delay_of(k++), error)) state.SkipWithError(error.c_str());
  }
  writer.finish(error);
}

void png_page(benchmark::State& state) {
  SyntheticCandle candle;
  const std::string path = temp_path("gif-bench-page.png");
  std::string error;
  for (auto _ : state) {
    if (!write_png(path, candle.page(), error)) state.SkipWithError(error.c_str());
  }
  std::error_code ignored;
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path, ignored));
  std::filesystem::remove(path, ignored);
}

}  // namespace
}  // namespace flackershow

BENCHMARK(flackershow::bench::page_memset);
BENCHMARK(flackershow::gif_candle_life);
BENCHMARK(flackershow::synthetic_candle_life);
BENCHMARK(flackershow::gif_frame);
BENCHMARK(flackershow::png_page);

int main(int argc, char** argv) { return flackershow::bench::run_with_floor(argc, argv); }
