// The progress line: drawn over in place on a pseudo-terminal, never on a
// pipe, not for quick work, not when silenced; its wording.
#include "recorder/progress.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace flackershow {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A stream to draw on and what reached its other end.
class Stream {
 public:
  explicit Stream(bool terminal) {
    int fds[2];
    if (terminal) {
      EXPECT_EQ(openpty(&fds[0], &fds[1], nullptr, nullptr, nullptr), 0);
      reader_ = fds[0];
      writer_ = fds[1];
    } else {
      EXPECT_EQ(pipe(fds), 0);
      reader_ = fds[0];
      writer_ = fds[1];
    }
    fcntl(reader_, F_SETFL, O_NONBLOCK);
    file_ = fdopen(writer_, "w");
  }
  ~Stream() {
    std::fclose(file_);
    close(reader_);
  }
  std::FILE* file() { return file_; }
  std::string read() {
    std::fflush(file_);
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = ::read(reader_, buffer, sizeof buffer)) > 0;) out.append(buffer, n);
    return out;
  }

 private:
  int reader_ = -1, writer_ = -1;
  std::FILE* file_ = nullptr;
};

// Runs 100 frames, each taking `per_frame` seconds on a clock of its own;
// returns what was drawn, '|', and what finish drew.
std::string run(Stream& stream, bool wanted, double per_frame, std::uint64_t total = 100) {
  double now = 0;
  Progress progress(stream.file(), wanted, total, [&] { return now; });
  for (std::uint64_t done = 1; done <= 100; ++done) {
    now += per_frame;
    progress.update(done);
  }
  std::string before_finish = stream.read();
  progress.finish();
  return before_finish + "|" + stream.read();
}

TEST(Progress, OnATerminalOneLineIsDrawnOverInPlaceAndWipedAtTheEnd) {
  Stream terminal(true);
  const std::string out = run(terminal, true, 0.0625);  // 6.25 s in all
  const std::string drawn = out.substr(0, out.find('|'));
  const std::string wiped = out.substr(out.find('|') + 1);
  EXPECT_TRUE(
      drawn.starts_with("\rflackershow-record: frame 8 of 100 (8%), 0:01 elapsed, 0:06 left"))
      << "from half a second on: " << drawn;
  const std::string last = "\rflackershow-record: frame 100 of 100 (100%), 0:06 elapsed, 0:00 left";
  EXPECT_TRUE(drawn.ends_with(last)) << drawn;
  EXPECT_THAT(drawn, Not(HasSubstr("\n")));
  // At most every 0.1 s: frames 8, 10, 12, ... 100.
  std::size_t draws = 0;
  for (std::size_t at = drawn.find('\r'); at != std::string::npos; at = drawn.find('\r', at + 1)) {
    ++draws;
  }
  EXPECT_EQ(draws, 47u);
  EXPECT_EQ(wiped, "\r" + std::string(last.size() - 1, ' ') + "\r") << "the line wiped";
}

TEST(Progress, NothingOnAPipeForQuickWorkOrWhenSilenced) {
  struct Case {
    const char* what;
    bool terminal, wanted;
    double per_frame;
  };
  for (const Case& c :
       {Case{"a pipe", false, true, 0.0625}, Case{"quick work", true, true, 0.0078125},
        Case{"silenced", true, false, 0.0625}}) {
    Stream stream(c.terminal);
    EXPECT_EQ(run(stream, c.wanted, c.per_frame), "|") << c.what;
  }
}

TEST(Progress, WorkOfAnUnknownLengthShowsFramesAndTimeOnly) {
  Stream terminal(true);
  const std::string out = run(terminal, true, 0.0625, 0);
  EXPECT_THAT(out, HasSubstr("\rflackershow-record: frame 100, 0:06 elapsed|"));
  EXPECT_THAT(out, Not(HasSubstr("left")));
  const Progress progress(nullptr, false, 16300);
  EXPECT_EQ(progress.line(8150, 3725),
            "flackershow-record: frame 8150 of 16300 (50%), 1:02:05 elapsed, 1:02:05 left");
}

}  // namespace
}  // namespace flackershow
