// flackershow-record's pictures and videos as people see them: --aspect
// pictures sampled back to the pages, the title page as a picture and first
// in the GIF and the video, the video's frames, times and duration against
// the trace, its failures, and the progress line on a terminal and a pipe.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "media/video_format.h"
#include "picture/font_8x14.h"
#include "picture/scale.h"
#include "picture/text_pixels.h"
#include "tests/pictures.h"
#include "tests/support/headless_run.h"
#include "tests/support/video_reader.h"
#include "tests/temp_dir.h"

namespace flackershow {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

struct Result {
  int status;
  std::string err;
};

// Runs the recorder in `dir` with `args` (shell words), stderr to a file;
// `shell` comes first on the shell's line.
Result run_recorder(const std::string& args, const fs::path& dir, const std::string& shell = "") {
  const fs::path err = dir / ".stderr";
  const std::string command = "cd '" + dir.string() + "' || exit 99; " + shell + " exec '" +
                              RECORDER_PATH + "' " + args + " </dev/null >/dev/null 2>'" +
                              err.string() + "'";
  const int raw = std::system(command.c_str());
  Result result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(err)};
  fs::remove(err);
  return result;
}

// The same on a pseudo-terminal: what it showed there, and its status.
Result run_on_terminal(const std::string& args, const fs::path& dir) {
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    const std::string command = "cd '" + dir.string() + "' && exec '" + RECORDER_PATH + "' " + args;
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string shown;
  char buffer[4096];
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) shown.append(buffer, n);
  close(master);
  int raw = 0;
  waitpid(pid, &raw, 0);
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, shown};
}

// What the program shows in-process: the title page and the pages of
// frames 1..n, for Space at tick 0 and nothing else typed.
testing::Pages run_in_process(std::size_t n) { return testing::collect_pages(n); }

std::unique_ptr<Page> title_picture(const TextScreen& text) {
  auto page = std::make_unique<Page>();
  draw_text_screen(text, *page);
  return page;
}

std::vector<std::uint32_t> trace_ticks(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::uint32_t> ticks;
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) ticks.push_back(std::stoul(line.substr(line.find(',') + 1)));
  return ticks;
}

// ---- Usage

TEST(RecordMediaUsage, BadVideoAndPictureOptionsAreUsageErrorsThatWriteNothing) {
  struct Case {
    std::string args, says;
  };
  const Case cases[] = {
      {"--until 5 --video a.avi", "--video 'a.avi': the name must end in .mp4 (H.264) or .webm"},
      {"--until 5 --video mp4", "must end in .mp4"},
      {"--until 5 --video a.mp4 --video-height 351", "--video-height '351': expected an even"},
      {"--until 5 --video a.mp4 --video-height 348", "from 350 to 2160"},
      {"--until 5 --video a.mp4 --video-height 2162", "from 350 to 2160"},
      {"--until 5 --video a.mp4 --video-height 99999999999999999999", "from 350 to 2160"},
      {"--until 5 --video a.mp4 --video-height tall", "expected an even number"},
      {"--until 5 --video-height 480", "--video-height needs --video"},
      {"--until 5 --with-title --trace t.csv", "--with-title needs --gif or --video"},
      {"--until 5 --video a.mp4 --video b.mp4", "--video given more than once"},
      {"--until 5 --aspect --aspect --gif a.gif", "--aspect given more than once"},
      {"--until 5 --video=", "--video needs a non-empty path"},
      {"--until 5 --title-png=", "--title-png needs a non-empty path"},
      {"--until 5 --video x.mp4 --gif x.mp4",
       "--gif 'x.mp4' and --video 'x.mp4' name the same file"},
      {"--until 5 --title-png t.png --trace t.png", "name the same file"},
      {"--frames 1 --title-png frame-000001.png", "is the picture of frame 1"},
      {"--video a.webm", "would never end"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const Result r = run_recorder(c.args, dir.path);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_THAT(r.err, HasSubstr(c.says)) << c.args;
    EXPECT_TRUE(dir.names().empty()) << c.args;
  }
}

TEST(RecordMediaUsage, HelpNamesTheNewOptions) {
  TempDir dir;
  const std::string help = (dir.path / "help.txt").string();
  ASSERT_EQ(std::system(("'" RECORDER_PATH "' --help >'" + help + "'").c_str()), 0);
  const std::string text = read_file(help);
  for (const char* option : {"--aspect", "--video FILE", "--video-height H", "--with-title",
                             "--title-png FILE", "--quiet"}) {
    EXPECT_THAT(text, HasSubstr(option));
  }
}

// ---- Pictures

// Every --aspect picture, PNG or GIF frame, sampled at the centres of the
// page's pixels, is the page exactly; without --aspect they are the page.
TEST(RecordMediaPictures, AspectPicturesSampleBackToThePagesExactly) {
  TempDir dir;
  ASSERT_EQ(run_recorder("--aspect --frames 1,2,40-45 --out pics --gif a.gif", dir.path).status, 0);
  const testing::Pages run = run_in_process(45);
  for (int frame : {1, 2, 40, 45}) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06d.png", frame);
    const auto picture = read_png(dir.path / "pics" / name);
    ASSERT_TRUE(picture) << name;
    ASSERT_EQ(picture->width, 1280);
    ASSERT_EQ(picture->height, 960);
    EXPECT_TRUE(*sample_back(*picture) == *run.pages[frame - 1]) << name;
  }
  const auto gif = read_gif(dir.path / "a.gif");
  ASSERT_TRUE(gif);
  EXPECT_EQ(gif->width, 1280);
  EXPECT_EQ(gif->height, 960);
  const int frames[] = {1, 2, 40, 41, 42, 43, 44, 45};
  ASSERT_EQ(gif->pictures.size(), std::size(frames));
  for (std::size_t i = 0; i < std::size(frames); ++i) {
    EXPECT_TRUE(*sample_back(gif->pictures[i]) == *run.pages[frames[i] - 1]) << frames[i];
  }
}

// The title page picture read back cell by cell against the text screen the
// recorder writes: every glyph pixel of a cell's character in one colour, the
// rest in another; at 640 x 350, and at 4:3 sampled back.
TEST(RecordMediaPictures, TheTitlePictureShowsTheTextScreensCells) {
  for (const std::string aspect : {"", "--aspect"}) {
    TempDir dir;
    ASSERT_EQ(run_recorder("--until 1 --title t.txt --title-png t.png " + aspect, dir.path).status,
              0);
    const auto picture = read_png(dir.path / "t.png");
    ASSERT_TRUE(picture) << aspect;
    ASSERT_EQ(picture->width, aspect.empty() ? 640 : 1280);
    const auto page = sample_back(*picture);
    std::istringstream text(read_file(dir.path / "t.txt"));
    std::string line;
    for (int row = 0; std::getline(text, line); ++row) {
      ASSERT_EQ(line.size(), 80u);
      for (int column = 0; column < text_columns; ++column) {
        const Glyph& glyph = font_8x14[static_cast<unsigned char>(line[column])];
        std::set<int> ink, paper;
        for (int y = 0; y < glyph_height; ++y) {
          for (int x = 0; x < glyph_width; ++x) {
            const int v = (*page)[(row * glyph_height + y) * page_width + column * glyph_width + x];
            ((glyph[y] & (0x80 >> x)) ? ink : paper).insert(v);
          }
        }
        EXPECT_LE(ink.size(), 1u) << aspect << " row " << row << ", column " << column;
        EXPECT_LE(paper.size(), 1u) << aspect << " row " << row << ", column " << column;
        if (!ink.empty() && !paper.empty()) {
          EXPECT_NE(*ink.begin(), *paper.begin()) << "row " << row << ", column " << column;
        }
      }
    }
    EXPECT_TRUE(*page == *title_picture(run_in_process(1).title)) << aspect;
  }
}

// --with-title: the GIF starts with the title page, shown until the first
// frame (the Space at tick 0 is read, the set-up drawn, the first frame's
// key poll a tick later).
TEST(RecordMediaPictures, WithTitleTheGifStartsWithTheTitlePage) {
  TempDir dir;
  ASSERT_EQ(run_recorder("--until 20 --with-title --gif a.gif", dir.path).status, 0);
  const auto gif = read_gif(dir.path / "a.gif");
  ASSERT_TRUE(gif);
  ASSERT_EQ(gif->pictures.size(), 21u);
  const testing::Pages run = run_in_process(20);
  EXPECT_TRUE(*sample_back(gif->pictures[0]) == *title_picture(run.title));
  EXPECT_TRUE(*sample_back(gif->pictures[1]) == *run.pages[0]);
  EXPECT_EQ(gif->delays[0], 5) << "one tick";
  int total = 0;
  for (int delay : gif->delays) total += delay;
  EXPECT_EQ(total, std::lround(21 * 100 / ticks_per_second));
}

// ---- Video

// A sped-up candle's whole life, its second-long pause among it, as an MP4:
// every frame, and a duration that is the trace's ticks to the millisecond;
// on a terminal the progress line shows, and is wiped at the end.
TEST(RecordMediaVideo, AWholeLifeLastsItsTicksAndShowsProgressOnATerminal) {
  // Long enough, at 1280 x 960, to take more than a second anywhere.
  TempDir dir;
  const Result r = run_on_terminal(
      "--key 0:space --key 1:a --until 2000 --video life.mp4 --trace t.csv", dir.path);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("\rflackershow-record: frame "));
  EXPECT_THAT(r.err, HasSubstr(" of 2000 ("));
  EXPECT_THAT(r.err, HasSubstr(" left"));
  EXPECT_THAT(r.err, Not(HasSubstr("\n")));
  EXPECT_TRUE(r.err.ends_with("\r")) << "the line wiped";

  const std::vector<std::uint32_t> ticks = trace_ticks(dir.path / "t.csv");
  ASSERT_EQ(ticks.size(), 2000u);
  const double whole = ticks.back() - ticks.front() + 1;
  bool pause = false;
  for (std::size_t i = 1; i < ticks.size(); ++i) pause = pause || ticks[i] - ticks[i - 1] == 19;
  EXPECT_TRUE(pause) << "the candle burns out within the run";
  VideoReader reader;
  std::string error;
  ASSERT_TRUE(reader.open((dir.path / "life.mp4").string(), error)) << error;
  EXPECT_EQ(reader.info().codec, "h264");
  EXPECT_EQ(reader.info().width, 1280);
  EXPECT_EQ(reader.info().height, 960);
  EXPECT_NEAR(reader.info().duration, tick_seconds(whole), 0.001);
  EXPECT_EQ(reader.info().frames, 2000);
}

TEST(RecordMediaVideo, NoProgressOnAPipeOrWhenQuiet) {
  TempDir dir;
  // As long a run as the one above shows progress on a terminal.
  const std::string life = "--key 0:space --key 1:a --until 2000 --video life.mp4";
  const Result piped = run_recorder(life, dir.path);
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.err, "");
  const Result quiet = run_on_terminal(life + " --quiet", dir.path);
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
}

// The title page first, then chosen frames at their times: each decoded
// frame close to its exact picture, each starting at its tick.
TEST(RecordMediaVideo, TitleAndChosenFramesComeAtTheirTicksAndLookRight) {
  TempDir dir;
  ASSERT_EQ(run_recorder("--with-title --frames 1,10-12,30 --video v.webm --trace t.csv", dir.path)
                .status,
            0);
  const std::vector<std::uint32_t> ticks = trace_ticks(dir.path / "t.csv");
  const std::uint32_t start = tick_of_day(12 * 3600.0);
  const testing::Pages run = run_in_process(30);
  struct Want {
    const Page* page;
    double start;
  };
  const auto title = title_picture(run.title);
  std::vector<Want> wants = {{title.get(), 0}};
  for (int frame : {1, 10, 11, 12, 30}) {
    wants.push_back({run.pages[frame - 1].get(), tick_seconds(ticks[frame - 1] - start)});
  }
  VideoReader reader;
  std::string error;
  ASSERT_TRUE(reader.open((dir.path / "v.webm").string(), error)) << error;
  EXPECT_EQ(reader.info().codec, "vp9");
  EXPECT_EQ(reader.info().width, 1280);
  EXPECT_EQ(reader.info().height, 960);
  EXPECT_NEAR(reader.info().duration, tick_seconds(ticks[29] - start + 1), 0.001);
  const PageScale scale(1280, 960);
  VideoFrame frame;
  std::size_t i = 0;
  for (; reader.next(frame, error); ++i) {
    ASSERT_LT(i, wants.size());
    EXPECT_NEAR(frame.start, wants[i].start, 0.0006) << "frame " << i;
    EXPECT_GE(psnr(frame.pixels, exact_picture(*wants[i].page, scale)), 40.0) << "frame " << i;
  }
  EXPECT_EQ(i, wants.size());
}

// A stop signal ends the run at the end of a frame, and the video is complete
// up to that frame.
TEST(RecordMediaVideo, AStopSignalCompletesTheVideo) {
  TempDir dir;
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.path.c_str()) != 0) _exit(127);
    if (!std::freopen("stderr.txt", "w", stderr)) _exit(127);
    execl(RECORDER_PATH, RECORDER_PATH, "--frames", "1-100000", "--video", "v.webm",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  for (int i = 0; i < 3000 && !fs::exists(dir.path / "frame-000040.png"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGTERM);
  int raw = 0;
  waitpid(pid, &raw, 0);
  EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGTERM) << "status " << raw;
  unsigned long long n = 0;
  const std::string err = read_file(dir.path / "stderr.txt");
  ASSERT_EQ(std::sscanf(err.c_str(), "flackershow-record: interrupted at frame %llu", &n), 1)
      << err;
  VideoReader reader;
  std::string error;
  ASSERT_TRUE(reader.open((dir.path / "v.webm").string(), error)) << error;
  VideoFrame frame;
  unsigned long long count = 0;
  while (reader.next(frame, error)) ++count;
  EXPECT_EQ(error, "");
  EXPECT_EQ(count, n);
  EXPECT_NEAR(reader.info().duration, tick_seconds(static_cast<double>(n)), 0.001);
}

// A video that cannot be written: status 4 with the system's reason, and no
// partial file; a file it was to replace stays as it was.
TEST(RecordMediaVideo, AVideoThatCannotBeWrittenLeavesNothingPartial) {
  struct Case {
    std::string setup, args, says;
  };
  const Case cases[] = {
      {"", "--until 3 --video none/v.mp4", "cannot write the video none/v.mp4: No such file"},
      {"mkdir v.mp4;", "--until 3 --video v.mp4", "cannot write the video v.mp4: "},
      {"echo old >v.mp4; trap '' XFSZ; ulimit -f 64;", "--until 2000 --video v.mp4",
       "cannot write the video v.mp4: File too large"},
      {"ln -s /dev/full full.webm;", "--until 50 --video full.webm",
       "cannot write the video full.webm: No space left on device"},
      {"mkfifo v.mp4; cat v.mp4 >/dev/null &", "--until 3 --video v.mp4",
       "cannot write the video v.mp4: an MP4 needs a file it can seek in"},
      {"trap '' XFSZ; ulimit -f 1;", "--until 1 --aspect --title-png t.png",
       "cannot write t.png: File too large"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const Result r = run_recorder(c.args, dir.path, c.setup);
    EXPECT_EQ(r.status, 4) << c.args;
    EXPECT_THAT(r.err, HasSubstr(c.says)) << c.args;
    for (const std::string& name : dir.names()) {
      EXPECT_TRUE(name == "v.mp4" || name == "full.webm") << c.args << ": " << name << " left";
    }
    if (c.setup.starts_with("echo old")) {
      EXPECT_EQ(read_file(dir.path / "v.mp4"), "old\n") << "the older file stays";
    }
  }
}

// FFmpeg is the video module's alone: the recorder links none of its
// libraries, and a recorder without its module writes everything but the
// video, which fails with status 4 naming the module, leaving nothing.
TEST(RecordMediaVideo, OnlyTheVideoNeedsTheVideoModule) {
  TempDir dir;
  const std::string ldd =
      "ldd '" + std::string(RECORDER_PATH) + "' >'" + (dir.path / "ldd.txt").string() + "'";
  ASSERT_EQ(std::system(ldd.c_str()), 0);
  EXPECT_THAT(read_file(dir.path / "ldd.txt"), Not(HasSubstr("libav")));

  fs::create_directory(dir.path / "bin");
  fs::copy_file(RECORDER_PATH, dir.path / "bin/flackershow-record");
  auto run = [&](const std::string& args) {
    const std::string command = "cd '" + dir.path.string() + "' && exec bin/flackershow-record " +
                                args + " </dev/null >/dev/null 2>err.txt";
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  };
  EXPECT_EQ(run("--until 3 --gif a.gif"), 0);
  EXPECT_EQ(run("--until 3 --video v.mp4"), 4);
  const std::string err = read_file(dir.path / "err.txt");
  EXPECT_THAT(err, HasSubstr("cannot write the video v.mp4: the video module cannot be loaded: "));
  EXPECT_THAT(err, HasSubstr("flackershow-video.so"));
  EXPECT_FALSE(fs::exists(dir.path / "v.mp4"));
}

// A video module that is not whole (cut short, empty, not a shared object,
// one without the entry) is found out before the loader maps it: status 4
// naming the module and what is wrong with it, the other outputs removed.
TEST(RecordMediaVideo, ABrokenVideoModuleIsStatusFourAndLeavesNothing) {
  const std::string module = read_file(VIDEO_MODULE_PATH);
  ASSERT_GT(module.size(), 4096u);
  struct Case {
    std::string contents, says;
  };
  const Case cases[] = {
      {module.substr(0, module.size() / 2), "is cut short"},
      {module.substr(0, module.size() - 1), "is cut short"},
      {module.substr(0, 100), "is cut short"},
      {"", "is not a shared object"},
      {"#!/bin/sh\n", "is not a shared object"},
      {read_file(RECORDER_PATH), "has no flackershow_video_encoder"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path folder = dir.path / "bin" / VIDEO_MODULE_DIR;
    fs::create_directories(folder);
    fs::copy_file(RECORDER_PATH, dir.path / "bin/flackershow-record");
    std::ofstream(folder / "flackershow-video.so", std::ios::binary) << c.contents;
    const std::string command = "cd '" + dir.path.string() +
                                "' && exec bin/flackershow-record --until 3 --gif g.gif --trace "
                                "t.csv --video v.webm </dev/null >/dev/null 2>err.txt";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw)) << c.says << ": ended by signal " << WTERMSIG(raw);
    EXPECT_EQ(WEXITSTATUS(raw), 4) << c.says;
    const std::string err = read_file(dir.path / "err.txt");
    EXPECT_THAT(err, HasSubstr("the video module cannot be loaded: ")) << c.says;
    EXPECT_THAT(err, HasSubstr("flackershow-video.so " + c.says)) << err;
    EXPECT_EQ(dir.names(), (std::set<std::string>{"bin", "err.txt", "lib"})) << c.says;
  }
}

}  // namespace
}  // namespace flackershow
