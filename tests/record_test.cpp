// flackershow-record: usage errors, and what a run writes (trace, title,
// pictures, GIF), checked against the same run made in-process.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/driver.h"
#include "tools/record_options.h"

namespace flackershow {
namespace {

namespace fs = std::filesystem;

struct Result {
  int status;
  std::string err;
};

struct TempDir {
  TempDir() {
    char pattern[] = "/tmp/record-test-XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TempDir() { fs::remove_all(path); }
  fs::path path;
};

// Runs the recorder with `args` (shell words, already quoted) in `dir`, or in
// a folder of its own.
Result run_recorder(const std::string& args, const fs::path& dir) {
  fs::path err = dir / "stderr.txt";
  std::string command = "cd '" + dir.string() + "' && '" RECORDER_PATH "' " + args + " </dev/null 2>'" +
                        err.string() + "' >/dev/null";
  int raw = std::system(command.c_str());
  std::ifstream in(err);
  std::stringstream text;
  text << in.rdbuf();
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text.str()};
}

Result run_recorder(const std::string& args) {
  TempDir dir;
  return run_recorder(args, dir.path);
}

std::vector<std::string> read_lines(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}


TEST(RecordUsage, BadCommandLinesSayWhatWasWrong) {
  struct Case {
    std::string args, says;
  };
  const Case cases[] = {
      {"--bogus", "unknown option '--bogus'"},
      {"--start 25:00:00 --until 5", "--start '25:00:00'"},
      {"--start 12:00 --until 5", "--start '12:00'"},
      {"--key 5:foo --until 5", "KEY 'foo' not understood"},
      {"--key F1 --until 5", "expected TICK:KEY"},
      {"--key x:a --until 5", "TICK must be a whole number"},
      {"--frames 5-2", "--frames '5-2'"},
      {"--frames 0", "--frames '0'"},
      {"--frames 1,,2", "--frames '1,,2'"},
      {"--until 0", "--until '0'"},
      {"--until 5 --until 6", "--until given more than once"},
      {"--trace", "--trace needs a value"},
      {"--key 0:space", "would never end"},
  };
  for (const Case& c : cases) {
    Result r = run_recorder(c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << " said: " << r.err;
  }
  EXPECT_EQ(run_recorder("--help").status, 0);
}

TEST(RecordUsage, KeysAndTimesParse) {
  EXPECT_EQ(parse_key("a"), (KeyPress{'a', 0x1E}));
  EXPECT_EQ(parse_key("#"), (KeyPress{'#', 0x04}));
  EXPECT_EQ(parse_key("space"), (KeyPress{' ', 0x39}));
  EXPECT_EQ(parse_key("f12"), (KeyPress{0, 0x86}));
  EXPECT_EQ(parse_key("pgdn"), (KeyPress{224, 0x51}));
  EXPECT_FALSE(parse_key("Esc"));
  EXPECT_FALSE(parse_key(""));
  EXPECT_EQ(parse_time_of_day("23:59:50"), 86390.0);
  EXPECT_EQ(parse_time_of_day("00:00:00.5"), 0.5);
  EXPECT_FALSE(parse_time_of_day("24:00:00"));
  EXPECT_FALSE(parse_time_of_day("12:00:00."));
}

TEST(RecordRun, TitleWaitingForAKeyTheScriptLacksIsStatusThree) {
  Result r = run_recorder("--key 10:a --until 5");
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("no scripted key"), std::string::npos) << r.err;
}

TEST(RecordRun, TraceRowsFollowTheRunUpToEsc) {
  TempDir dir;
  Result r = run_recorder("--key 0:space --key 15:f1 --key 20:esc --trace t.csv", dir.path);
  ASSERT_EQ(r.status, 0) << r.err;
  auto lines = read_lines(dir.path / "t.csv");
  ASSERT_EQ(lines.size(), 21u);
  EXPECT_EQ(lines[0],
            "frame,tick,clock_seconds,burn_depth,burn_interval,next_burn_time,drop_row,drop_shift,"
            "smoke_rise,sway_offset,key");
  // Frame 1 polls one tick after noon's first tick; the candle started at it.
  const unsigned noon = 786520;
  char row[256];
  std::snprintf(row, sizeof row, "1,%u,%.17g,0,5,%.9g,1,0,0,1,", noon + 1, (noon + 1) * seconds_per_tick,
                static_cast<double>(static_cast<float>(noon * seconds_per_tick + 5)));
  EXPECT_EQ(lines[1], row);
  EXPECT_TRUE(lines[15].ends_with(",0+59")) << lines[15];
  EXPECT_TRUE(lines[15].starts_with("15,")) << lines[15];
  EXPECT_TRUE(lines[20].starts_with("20,")) << lines[20];
  EXPECT_TRUE(lines[20].ends_with(",27")) << lines[20];
}

TEST(RecordRun, TitleIsTwentyFiveLinesOfEighty) {
  TempDir dir;
  ASSERT_EQ(run_recorder("--until 1 --title title.txt", dir.path).status, 0);
  auto lines = read_lines(dir.path / "title.txt");
  ASSERT_EQ(lines.size(), 25u);
  for (const auto& line : lines) EXPECT_EQ(line.size(), 80u);
  EXPECT_EQ(lines[0].substr(32, 15), "> FLACKERSHOW <");
  EXPECT_EQ(lines[12].substr(26, 28), "Press <Space> to start demo!");
  EXPECT_EQ(lines[23].substr(12, 56), "<Space>=Kerze brennt schneller ab   <ESC>=Demo abbrechen");
  EXPECT_EQ(lines[24], std::string(80, ' '));
}

// The pages of frames 1..n of a run made in-process.
class PageWatcher : public Watcher {
 public:
  explicit PageWatcher(std::uint64_t n) : n_(n) {}
  void frame_done(const Machine& machine, const Program&) override {
    pages.push_back(machine.screen.page(machine.screen.drawing_page()));
    if (pages.size() == n_) throw std::uint64_t{n_};
  }
  std::vector<Page> pages;

 private:
  std::uint64_t n_;
};

std::vector<Page> pages_in_process(std::uint64_t n) {
  HeadlessHost host(786520, {{0, KeyPress{' ', 0x39}}});
  auto machine = std::make_unique<Machine>(host);
  auto program = std::make_unique<Program>();
  PageWatcher watcher(n);
  try {
    run_program(*machine, *program, watcher);
  } catch (std::uint64_t) {
  }
  return watcher.pages;
}

TEST(RecordRun, PicturesAreTheFramesPagesInThePalette) {
  TempDir dir;
  ASSERT_EQ(run_recorder("--frames 1,3,40-41 --out pics", dir.path).status, 0);
  auto pages = pages_in_process(41);
  for (int frame : {1, 3, 40, 41}) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06d.png", frame);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, (dir.path / "pics" / name).c_str())) << name;
    EXPECT_EQ(image.width, 640u);
    EXPECT_EQ(image.height, 350u);
    EXPECT_TRUE(image.format & PNG_FORMAT_FLAG_COLORMAP) << "indexed";
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    const Page& page = pages[frame - 1];
    for (int i = 0; i < page_pixels; ++i) {
      const Rgb& c = palette[page[i]];
      ASSERT_EQ(rgb[3 * i], c.r) << name << " pixel " << i;
      ASSERT_EQ(rgb[3 * i + 1], c.g) << name << " pixel " << i;
      ASSERT_EQ(rgb[3 * i + 2], c.b) << name << " pixel " << i;
    }
  }
  EXPECT_FALSE(fs::exists(dir.path / "pics" / "frame-000002.png"));
}

TEST(RecordRun, EscFrameIsTheClearedPage) {
  TempDir dir;
  ASSERT_EQ(run_recorder("--key 0:space --key 5:esc --frames 4-9", dir.path).status, 0);
  EXPECT_TRUE(fs::exists(dir.path / "frame-000005.png"));
  EXPECT_FALSE(fs::exists(dir.path / "frame-000006.png"));
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, (dir.path / "frame-000005.png").c_str()));
  image.format = PNG_FORMAT_GRAY;
  std::vector<std::uint8_t> gray(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, gray.data(), 0, nullptr));
  EXPECT_EQ(std::count(gray.begin(), gray.end(), 0), page_pixels);
}

TEST(RecordRun, GifHoldsEveryFrameAtTheAnimationsPace) {
  TempDir dir;
  ASSERT_EQ(run_recorder("--until 40 --gif a.gif", dir.path).status, 0);
  int error = 0;
  GifFileType* gif = DGifOpenFileName((dir.path / "a.gif").c_str(), &error);
  ASSERT_NE(gif, nullptr);
  ASSERT_EQ(DGifSlurp(gif), GIF_OK);
  EXPECT_EQ(gif->SWidth, 640);
  EXPECT_EQ(gif->SHeight, 350);
  int total = 0, frames = 0;
  std::vector<int> delays;
  for (int i = 0; i < gif->ImageCount; ++i) {
    GraphicsControlBlock gcb{};
    if (DGifSavedExtensionToGCB(gif, i, &gcb) == GIF_OK) {
      delays.push_back(gcb.DelayTime);
      total += gcb.DelayTime;
      ++frames;
    }
  }
  DGifCloseFile(gif, &error);
  EXPECT_EQ(frames, 40);
  EXPECT_EQ(total, std::lround(40 * 100 / ticks_per_second));
  EXPECT_EQ(std::vector<int>(delays.begin(), delays.begin() + 4), (std::vector<int>{5, 6, 5, 6}));
}

}  // namespace
}  // namespace flackershow
