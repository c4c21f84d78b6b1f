// The video writer, checked by reading its files back through FFmpeg's
// libraries: codec, pixel format, size, frame count, each frame's time to the
// tick, the whole duration, and every decoded frame's PSNR against the exact
// picture; then its failures, as a table.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/staged_file.h"
#include "media/video_writer.h"
#include "picture/scale.h"
#include "tests/support/headless_run.h"
#include "tests/support/video_reader.h"
#include "tests/temp_dir.h"

namespace flackershow {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// The pages of the program's first `count` frames, as the recorder sees them.
std::vector<std::unique_ptr<Page>> program_pages(int count) {
  return testing::collect_pages(count).pages;
}

const std::vector<std::unique_ptr<Page>>& pages() {
  static const auto pages = program_pages(48);
  return pages;
}

TEST(VideoSize, IsFourThirdsOfTheHeightRoundedToEven) {
  EXPECT_EQ(video_width_for(960), 1280);
  EXPECT_EQ(video_width_for(350), 466);
  EXPECT_EQ(video_width_for(480), 640);
  EXPECT_EQ(video_width_for(2160), 2880);
  EXPECT_EQ(video_width_for(1050), 1400);
  for (int h = video_min_height; h <= video_max_height; h += 2) {
    ASSERT_EQ(video_width_for(h) % 2, 0) << h;
    ASSERT_LE(std::abs(video_width_for(h) - h * 4.0 / 3.0), 1.0) << h;
  }
  EXPECT_TRUE(valid_video_height(350));
  EXPECT_TRUE(valid_video_height(2160));
  EXPECT_FALSE(valid_video_height(348));
  EXPECT_FALSE(valid_video_height(351));
  EXPECT_FALSE(valid_video_height(2162));
  EXPECT_EQ(video_format_for("a.mp4"), VideoFormat::mp4);
  EXPECT_EQ(video_format_for("A.WebM"), VideoFormat::webm);
  EXPECT_EQ(video_format_for("dir.mp4/a.gif"), std::nullopt);
  EXPECT_EQ(video_format_for(".mp4"), std::nullopt);
}

struct VideoCase {
  const char* name;
  int height;
  const char* codec;
  int width;
  double psnr;  // the least of every frame, in dB
};

void PrintTo(const VideoCase& c, std::ostream* out) { *out << c.name << " at " << c.height; }

class VideoFormats : public ::testing::TestWithParam<VideoCase> {};

// Real frames of the program, each lasting a number of ticks from a cycle
// that holds the second-long pause's 19: read back, every frame starts at the
// sum of the ticks before it and looks like the exact picture.
TEST_P(VideoFormats, FramesComeBackAtTheirTicksAndLookLikeTheExactPictures) {
  const VideoCase& c = GetParam();
  const std::vector<std::int64_t> cycle = {1, 1, 1, 19, 1, 2, 1};
  TempDir dir;
  const fs::path path = dir.path / c.name;
  VideoWriter writer;
  std::string error;
  ASSERT_TRUE(writer.open(path.string(), c.height, error)) << error;
  std::vector<std::int64_t> starts;
  std::int64_t ticks = 0;
  for (std::size_t i = 0; i < pages().size(); ++i) {
    starts.push_back(ticks);
    const std::int64_t shown = cycle[i % cycle.size()];
    ASSERT_TRUE(writer.add_frame(*pages()[i], shown, error)) << error;
    ticks += shown;
  }
  EXPECT_EQ(writer.frames(), static_cast<std::int64_t>(pages().size()));
  EXPECT_EQ(writer.ticks(), ticks);
  ASSERT_TRUE(writer.finish(error)) << error;
  EXPECT_FALSE(writer.is_open());
  EXPECT_EQ(dir.names(), std::set<std::string>{c.name}) << "no temporary file left";

  VideoReader reader;
  ASSERT_TRUE(reader.open(path.string(), error)) << error;
  EXPECT_EQ(reader.info().codec, c.codec);
  EXPECT_EQ(reader.info().pixel_format, "yuv420p");
  EXPECT_EQ(reader.info().width, c.width);
  EXPECT_EQ(reader.info().height, c.height);
  EXPECT_NEAR(reader.info().duration, tick_seconds(ticks), 0.001);
  if (std::string(c.codec) == "h264") {
    // An MP4 keeps the tick itself: 1/596591 s, a tick being 32768 of them.
    EXPECT_EQ(reader.info().time_base_numerator, 1);
    EXPECT_EQ(reader.info().time_base_denominator, tick_denominator);
  }
  const PageScale scale(c.width, c.height);
  // A WebM rounds each time to the millisecond.
  const double tolerance = std::string(c.codec) == "h264" ? 1e-6 : 0.0006;
  VideoFrame frame;
  std::size_t count = 0;
  for (; reader.next(frame, error); ++count) {
    ASSERT_LT(count, pages().size()) << "more frames than were written";
    EXPECT_NEAR(frame.start, tick_seconds(starts[count]), tolerance) << "frame " << count;
    EXPECT_GE(psnr(frame.pixels, exact_picture(*pages()[count], scale)), c.psnr)
        << "frame " << count;
  }
  EXPECT_EQ(error, "");
  EXPECT_EQ(count, pages().size());
}

INSTANTIATE_TEST_SUITE_P(Videos, VideoFormats,
                         // Under 700 rows, 4:2:0 cannot carry colour
                         // detail a page pixel wide (see video_writer.h).
                         ::testing::Values(VideoCase{"candle.mp4", 960, "h264", 1280, 40},
                                           VideoCase{"candle.webm", 960, "vp9", 1280, 40},
                                           VideoCase{"small.MP4", 350, "h264", 466, 38.5},
                                           VideoCase{"mid.mp4", 700, "h264", 934, 40},
                                           VideoCase{"tall.webm", 2160, "vp9", 2880, 40}),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           return name.substr(0, name.find('.')) + "_" +
                                  (std::string(info.param.codec) == "h264" ? "mp4" : "webm");
                         });

// A candle's whole life is 16,318 ticks in 16,300 frames; a few long frames
// add up the same way, to the millisecond.
TEST(VideoWriter, LongFramesAddUpToTheWholeDurationWithinAMillisecond) {
  for (const char* name : {"long.mp4", "long.webm"}) {
    TempDir dir;
    const fs::path path = dir.path / name;
    const std::vector<std::int64_t> shown = {1, 8000, 19, 8297, 1};
    VideoWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open(path.string(), 350, error)) << error;
    for (std::size_t i = 0; i < shown.size(); ++i) {
      ASSERT_TRUE(writer.add_frame(*pages()[i * 5], shown[i], error)) << error;
    }
    ASSERT_TRUE(writer.finish(error)) << error;
    VideoReader reader;
    ASSERT_TRUE(reader.open(path.string(), error)) << error;
    EXPECT_NEAR(reader.info().duration, tick_seconds(16318), 0.001) << name;
  }
}

TEST(VideoWriter, AFileNamedWithAColonIsAFileAndAnOlderOneIsReplaced) {
  TempDir dir;
  const fs::path path = dir.path / "file:candle.mp4";
  std::ofstream(path) << "older";
  VideoWriter writer;
  std::string error;
  ASSERT_TRUE(writer.open(path.string(), 350, error)) << error;
  ASSERT_TRUE(writer.add_frame(*pages()[0], 1, error)) << error;
  ASSERT_TRUE(writer.finish(error)) << error;
  EXPECT_EQ(dir.names(), std::set<std::string>{"file:candle.mp4"});
  VideoReader reader;
  ASSERT_TRUE(reader.open(path.string(), error)) << error;
  EXPECT_EQ(reader.info().codec, "h264");
  // As readable as any new file.
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(static_cast<mode_t>(fs::status(path).permissions()), 0666 & ~mask);
}

// Through a staged file, in the format given whatever its name, under its
// temporary name until it is committed; an MP4 has its index at the front.
TEST(VideoWriter, AStagedFileIsWrittenThroughItsDescriptorInTheFormatGiven) {
  struct Case {
    VideoFormat format;
    const char* codec;
  };
  for (const Case& c : {Case{VideoFormat::webm, "vp9"}, Case{VideoFormat::mp4, "h264"}}) {
    TempDir dir;
    const fs::path path = dir.path / "candle.video";
    StagedFile staged;
    VideoWriter writer;
    std::string error;
    ASSERT_TRUE(staged.create(path.string(), error)) << error;
    ASSERT_TRUE(writer.open(staged, c.format, 350, error)) << error;
    ASSERT_TRUE(writer.add_frame(*pages()[0], 2, error)) << error;
    ASSERT_TRUE(writer.finish(error)) << error;
    EXPECT_EQ(dir.names().size(), 1u);
    EXPECT_FALSE(fs::exists(path)) << "named only when committed";
    ASSERT_TRUE(staged.commit(error)) << error;
    EXPECT_EQ(dir.names(), std::set<std::string>{"candle.video"});
    VideoReader reader;
    ASSERT_TRUE(reader.open(path.string(), error)) << error;
    EXPECT_EQ(reader.info().codec, c.codec);
    if (c.format == VideoFormat::mp4) {
      std::ifstream in(path, std::ios::binary);
      std::string head(64, '\0');
      in.read(head.data(), static_cast<std::streamsize>(head.size()));
      EXPECT_LT(head.find("moov"), head.find("mdat")) << "the index first";
    }
  }
}

// ---- Failures

// What a failing case does to a writer.
struct FailureCase {
  const char* what;
  std::function<std::string(const fs::path& dir)> path;  // the video's path
  int height;
  int frames;          // frames to add before finish
  std::int64_t ticks;  // each frame's
  const char* error;   // part of the message
};

// Writes the video as the recorder does, staged under a temporary name.
std::string run_case(const FailureCase& c, const std::string& path) {
  VideoWriter writer;
  std::string error;
  const auto format = video_format_for(path);
  if (!format) return writer.open(path, c.height, error) ? "" : error;
  StagedFile staged;
  if (!staged.create(path, error)) return "cannot write the video " + path + ": " + error;
  auto failed = [&] {
    error = staged.explain(error);
    staged.abandon();
    return error;
  };
  if (!writer.open(staged, *format, c.height, error)) return failed();
  for (int i = 0; i < c.frames; ++i) {
    if (!writer.add_frame(*pages()[i % pages().size()], c.ticks, error)) return failed();
  }
  if (!writer.finish(error)) return failed();
  return staged.commit(error) ? "" : error;
}

TEST(VideoWriter, FailuresNameThePathAndTheCauseAndLeaveNothing) {
  const std::vector<FailureCase> cases = {
      {"not a video's name", [](auto& d) { return d / "candle.gif"; }, 960, 1, 1,
       "must end in .mp4 or .webm"},
      {"an odd height", [](auto& d) { return d / "a.mp4"; }, 481, 1, 1,
       "481 is not an even number from 350 to 2160"},
      {"too low", [](auto& d) { return d / "a.mp4"; }, 348, 1, 1, "from 350 to 2160"},
      {"too high", [](auto& d) { return d / "a.webm"; }, 2162, 1, 1, "from 350 to 2160"},
      {"a missing folder", [](auto& d) { return d / "no-such-folder" / "a.mp4"; }, 960, 1, 1,
       "No such file or directory"},
      {"a folder",
       [](auto& d) {
         fs::create_directory(d / "a.mp4");
         return d / "a.mp4";
       },
       960, 1, 1, "Is a directory"},
      {"no frame", [](auto& d) { return d / "a.mp4"; }, 960, 0, 1, "at least one frame"},
  };
  for (const FailureCase& c : cases) {
    TempDir dir;
    const fs::path path = c.path(dir.path);
    const std::set<std::string> before = dir.names();
    const std::string error = run_case(c, path.string());
    EXPECT_THAT(error, HasSubstr("cannot write the video " + path.string() + ": ")) << c.what;
    EXPECT_THAT(error, HasSubstr(c.error)) << c.what;
    EXPECT_EQ(dir.names(), before) << c.what << ": nothing left";
  }
}

TEST(VideoWriter, ABadFrameOrACallOutOfOrderFailsAndTheVideoGoesOn) {
  TempDir dir;
  const std::string first = (dir.path / "first.mp4").string();
  VideoWriter writer;
  std::string error;
  EXPECT_FALSE(writer.add_frame(*pages()[0], 1, error));
  EXPECT_THAT(error, HasSubstr("no video is open"));
  EXPECT_FALSE(writer.finish(error));
  EXPECT_THAT(error, HasSubstr("no video is open"));
  ASSERT_TRUE(writer.open(first, 350, error)) << error;
  EXPECT_FALSE(writer.open((dir.path / "second.mp4").string(), 350, error));
  EXPECT_THAT(error, HasSubstr(first + " is still open"));
  EXPECT_FALSE(writer.add_frame(*pages()[0], 0, error));
  EXPECT_THAT(error, HasSubstr("a frame of 0 ticks"));
  ASSERT_TRUE(writer.add_frame(*pages()[0], 3, error)) << error;
  ASSERT_TRUE(writer.finish(error)) << error;
  EXPECT_FALSE(writer.add_frame(*pages()[0], 1, error));
  EXPECT_THAT(error, HasSubstr(first + ": it is no longer open"));
  EXPECT_EQ(dir.names(), std::set<std::string>{"first.mp4"});
}

TEST(VideoWriter, AVideoAbandonedBeforeFinishLeavesItsStagedFileToBeRemoved) {
  TempDir dir;
  std::string error;
  {
    StagedFile staged;
    ASSERT_TRUE(staged.create((dir.path / "a.mp4").string(), error)) << error;
    VideoWriter writer;
    ASSERT_TRUE(writer.open(staged, VideoFormat::mp4, 350, error)) << error;
    ASSERT_TRUE(writer.add_frame(*pages()[0], 1, error)) << error;
    EXPECT_EQ(dir.names().size(), 1u) << "its temporary file";
    writer.abandon();
  }
  EXPECT_TRUE(dir.names().empty());
}

// A device is written to directly, and a full one says so.
TEST(VideoWriter, AFullDiskIsReportedWithTheSystemsReasonAndTheDeviceStays) {
  struct stat status {};
  if (stat("/dev/full", &status) != 0 || !S_ISCHR(status.st_mode)) GTEST_SKIP() << "no /dev/full";
  const FailureCase c{"a full disk", nullptr, 350, 20, 1, ""};
  // The device, named with a video's ending through a link.
  TempDir dir;
  fs::create_symlink("/dev/full", dir.path / "full.webm");
  const std::string full = run_case(c, (dir.path / "full.webm").string());
  EXPECT_THAT(full, HasSubstr("No space left on device"));
  ASSERT_EQ(stat("/dev/full", &status), 0);
  EXPECT_TRUE(S_ISCHR(status.st_mode));
}

// Writes under a file size limit and exits 0 if the write failed naming the
// path and the cause, and left the older file as it was and nothing else.
[[noreturn]] void write_under_size_limit(const fs::path& dir) {
  std::signal(SIGXFSZ, SIG_IGN);
  const fs::path path = dir / "a.mp4";
  std::ofstream(path) << "older";
  const rlimit limit{20000, 20000};
  setrlimit(RLIMIT_FSIZE, &limit);
  const FailureCase c{"a size limit", nullptr, 960, 40, 1, ""};
  const std::string error = run_case(c, path.string());
  std::string kept;
  std::ifstream(path) >> kept;
  const bool ok = error.find(path.string()) != std::string::npos &&
                  error.find("File too large") != std::string::npos && kept == "older" &&
                  std::distance(fs::directory_iterator(dir), fs::directory_iterator()) == 1;
  std::_Exit(ok ? 0 : 1);
}

TEST(VideoWriter, AVideoThatStopsPartWayLeavesTheOlderFileAndNoPartialOne) {
  TempDir dir;
  EXPECT_EXIT(write_under_size_limit(dir.path), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace flackershow
