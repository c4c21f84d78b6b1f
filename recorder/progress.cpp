/*
 * Keeps one status line current on a stream: update decides whether a redraw is due, line composes
 * the text and finish wipes it. Both update and finish use the width last drawn, because what they
 * write has to cover it. When the object is inactive, update returns before it reads the clock.
 */
#include "recorder/progress.h"

#include <unistd.h>

#include <chrono>
#include <cmath>

namespace flackershow {
namespace {

constexpr double first_draw = 0.5;      // seconds in
constexpr double worth_watching = 1.0;  // seconds, the whole work
constexpr double redraw_every = 0.1;    // seconds

// "0:07", "12:45", "1:02:03".
std::string clock_time(double seconds) {
  const auto s = static_cast<long long>(std::llround(std::max(0.0, seconds)));
  char text[32];
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
  }
  return text;
}

}  // namespace

double Progress::steady_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

Progress::Progress(std::FILE* out, bool wanted, std::uint64_t total, Clock clock)
    : out_(out),
      active_(wanted && out && isatty(fileno(out))),
      total_(total),
      clock_(std::move(clock)),
      start_(active_ ? clock_() : 0) {}

Progress::~Progress() { finish(); }

std::string Progress::line(std::uint64_t done, double elapsed) const {
  std::string text = "flackershow-record: frame " + std::to_string(done);
  if (total_ > 0) {
    const auto percent = static_cast<int>(100.0 * static_cast<double>(done) / total_);
    text += " of " + std::to_string(total_) + " (" + std::to_string(percent) + "%)";
  }
  text += ", " + clock_time(elapsed) + " elapsed";
  // The rest is taken to go at the average pace so far: 25 of 100 frames in 2 seconds leave 2 * 75
  // / 25 = 6 seconds. With `done` beyond total_ the unsigned difference would wrap, so no time
  // left is given.
  if (total_ > 0 && done > 0 && done <= total_) {
    const double left = elapsed * static_cast<double>(total_ - done) / static_cast<double>(done);
    text += ", " + clock_time(left) + " left";
  }
  return text;
}

void Progress::update(std::uint64_t done) {
  if (!active_) return;
  const double now = clock_();
  const double elapsed = now - start_;
  if (elapsed < first_draw || (last_draw_ >= 0 && now - last_draw_ < redraw_every)) return;
  // Estimates the whole from the pace so far: 60 of 100 frames after 0.5 seconds make 0.83
  // seconds, too short to show. Once a line is up, the estimate no longer holds it back.
  if (drawn_ == 0 && total_ > 0 && done > 0 &&
      elapsed * static_cast<double>(total_) / static_cast<double>(done) < worth_watching) {
    return;
  }
  last_draw_ = now;
  const std::string text = line(done, elapsed);
  // Spaces over what is left of a longer line before.
  const std::size_t pad = drawn_ > text.size() ? drawn_ - text.size() : 0;
  std::fprintf(out_, "\r%s%*s", text.c_str(), static_cast<int>(pad), "");
  std::fflush(out_);
  drawn_ = text.size();
}

void Progress::finish() {
  if (active_ && drawn_ > 0) {
    std::fprintf(out_, "\r%*s\r", static_cast<int>(drawn_), "");
    std::fflush(out_);
  }
  active_ = false;
  drawn_ = 0;
}

}  // namespace flackershow
