/*
 * Checks how screenshots are named and saved, and where the pictures folder is found. Each test
 * that touches the disk gets a temporary folder of its own, made before it and removed with its
 * contents afterwards. Saves take a fixed time, which the tests turn into the expected name
 * through screenshot_name itself, so a clash of names can be staged at will. The last test steers
 * the folder lookup through environment variables, which belong to the whole process.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "hosts/sdl/screenshot.h"

namespace flackershow {
namespace {

namespace fs = std::filesystem;

class ScreenshotFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the real name over the six X's, so the pattern has to be a writable string,
    // and folder_ is taken from it only afterwards.
    std::string pattern = (fs::temp_directory_path() / "screenshot-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Binary mode keeps the bytes as they are; a file that cannot be opened reads as empty.
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  fs::path folder_;
};

// The expected names depend on the time zone of the machine, so they are computed here and not
// written out.
std::tm local_time(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  return local;
}

TEST(ScreenshotName, StampOfTheLocalTimeAndASuffixFromTheSecond) {
  std::tm t{};
  // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 come out as 202612.
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 4;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 7;
  EXPECT_EQ(screenshot_name(t, 1), "flackershow-20261204-090507.png");
  EXPECT_EQ(screenshot_name(t, 2), "flackershow-20261204-090507-2.png");
  EXPECT_EQ(screenshot_name(t, 13), "flackershow-20261204-090507-13.png");
}

TEST_F(ScreenshotFolder, TakenTwiceInASecondTheSecondGetsASuffix) {
  Page page{};
  page[0] = 14;
  // One time for both saves makes them want the same name.
  const std::time_t when = 1'800'000'000;
  const Screenshot first = save_screenshot(page, folder_.string(), when);
  const Screenshot second = save_screenshot(page, folder_.string(), when);
  ASSERT_TRUE(first.saved) << first.text;
  ASSERT_TRUE(second.saved) << second.text;
  EXPECT_EQ(first.text, screenshot_name(local_time(when), 1));
  EXPECT_EQ(second.text, screenshot_name(local_time(when), 2));
  // A PNG file starts with one byte that is no letter, then "PNG", hence the offset of 1.
  EXPECT_EQ(read(folder_ / first.text).substr(1, 3), "PNG");
  EXPECT_EQ(read(folder_ / first.text), read(folder_ / second.text));
}

TEST_F(ScreenshotFolder, NeverReplacesAFileNorFollowsALink) {
  const std::time_t when = 1'800'000'000;
  const fs::path taken = folder_ / screenshot_name(local_time(when), 1);
  const fs::path target = folder_ / "elsewhere";
  std::ofstream(target) << "keep";
  // The link occupies the first name. A save that opened it for writing would overwrite
  // "elsewhere", so count 2 must be used.
  fs::create_symlink(target, taken);
  const Screenshot shot = save_screenshot(Page{}, folder_.string(), when);
  ASSERT_TRUE(shot.saved) << shot.text;
  EXPECT_EQ(shot.text, screenshot_name(local_time(when), 2));
  EXPECT_EQ(read(target), "keep");
}

TEST_F(ScreenshotFolder, AFolderThatCannotBeWrittenSaysWhy) {
  const Screenshot missing = save_screenshot(Page{}, (folder_ / "missing").string(), 0);
  EXPECT_FALSE(missing.saved);
  EXPECT_EQ(missing.text, "cannot save a screenshot in " + (folder_ / "missing").string() +
                              ": No such file or directory");
  const Screenshot nowhere = save_screenshot(Page{}, "", 0);
  EXPECT_FALSE(nowhere.saved);
  EXPECT_FALSE(nowhere.text.empty());
}

TEST_F(ScreenshotFolder, PicturesFolderIsXdgsElseHome) {
  const char* home_before = std::getenv("HOME");
  // Copied before setenv, which may invalidate the pointer getenv returned.
  const std::string saved_home = home_before ? home_before : "";
  const fs::path config = folder_ / "config";
  fs::create_directories(config);
  fs::create_directories(folder_ / "Pictures");
  setenv("HOME", folder_.c_str(), 1);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  std::ofstream(config / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n";
  // Without the xdg-user-dir tool only the fallback to the home can be checked.
  const bool have_tool = std::system("command -v xdg-user-dir >/dev/null") == 0;
  if (have_tool) {
    EXPECT_EQ(pictures_folder(), (folder_ / "Pictures").string());
  }
  // A folder that is not there: the home.
  std::ofstream(config / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/gone\"\n";
  EXPECT_EQ(pictures_folder(), folder_.string());
  setenv("HOME", saved_home.c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace flackershow
