// How far a long recording has come, as one line on a terminal that is
// written over in place: frames done of the total, time elapsed and time
// left. Nothing at all unless the stream is a terminal (logs and pipes stay
// clean) and the work runs long enough to be worth watching: the line first
// appears half a second in, and only if the whole is likely to take more
// than a second. It is redrawn at most ten times a second and wiped when the
// work is done, so that what is printed after starts on a clean line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace flackershow {

class Progress {
 public:
  // Seconds on a steady clock.
  using Clock = std::function<double()>;
  static double steady_seconds();

  // Draws on `out` if `wanted` and `out` is a terminal. `total` is the frame
  // count expected (0 when not known: no total and no time left shown).
  Progress(std::FILE* out, bool wanted, std::uint64_t total, Clock clock = steady_seconds);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // `done` frames are done.
  void update(std::uint64_t done);
  // Wipes the line, if one was drawn; update does nothing after.
  void finish();

  // The line for `done` frames after `elapsed` seconds.
  std::string line(std::uint64_t done, double elapsed) const;

 private:
  std::FILE* out_;
  bool active_;
  std::uint64_t total_;
  Clock clock_;
  double start_, last_draw_ = -1;
  std::size_t drawn_ = 0;  // characters of the line on the screen
};

}  // namespace flackershow
