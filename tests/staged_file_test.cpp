// StagedFile: the temporary name beside the file, the rename that keeps the
// replaced file's mode, links that lead nowhere yet, the names a signal
// removes, the rename that never replaces, descriptors written in place, a
// swapped temporary file never renamed, and the folders it makes.
#include "media/staged_file.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/temp_dir.h"

namespace flackershow {
namespace {

namespace fs = std::filesystem;
using ::testing::MatchesRegex;

std::string read(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The stream is a temporary, closed at the end of the statement, so the text is in the file before
// the next call looks at it.
void put(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Writes `text` through the staged file's descriptor.
void put(const StagedFile& staged, const std::string& text) {
  ASSERT_EQ(::write(staged.descriptor(), text.data(), text.size()),
            static_cast<ssize_t>(text.size()));
}

// The names of the temporary files in `dir`.
std::set<std::string> unfinished(const TempDir& dir) {
  std::set<std::string> names;
  for (const std::string& name : dir.names()) {
    if (name.find(".unfinished.") != std::string::npos) names.insert(name);
  }
  return names;
}

TEST(StagedFile, WritesBesideTheFileAndReplacesItWholeKeepingItsMode) {
  TempDir dir;
  const fs::path path = dir.path / "out.csv";
  put(path, "older");
  fs::permissions(path, fs::perms(0640));
  StagedFile staged;
  std::string error;
  ASSERT_TRUE(staged.create(path.string(), error)) << error;
  const std::set<std::string> temp = unfinished(dir);
  ASSERT_EQ(temp.size(), 1u);
  EXPECT_THAT(*temp.begin(), MatchesRegex("\\.out\\.csv\\.unfinished\\......."))
      << "says what it is";
  put(staged, "newer");
  EXPECT_EQ(read(path), "older") << "whole until the rename";
  ASSERT_TRUE(staged.commit(error)) << error;
  EXPECT_EQ(read(path), "newer");
  EXPECT_EQ(fs::status(path).permissions(), fs::perms(0640));
  EXPECT_EQ(dir.names(), (std::set<std::string>{"out.csv"}));
}

TEST(StagedFile, ALinkThatLeadsNowhereYetCreatesTheFileItNames) {
  TempDir dir;
  fs::create_directory(dir.path / "sub");
  fs::create_symlink("sub/real.gif", dir.path / "link.gif");
  StagedFile staged;
  std::string error;
  ASSERT_TRUE(staged.create((dir.path / "link.gif").string(), error)) << error;
  put(staged, "GIF");
  ASSERT_TRUE(staged.commit(error)) << error;
  EXPECT_TRUE(fs::is_symlink(dir.path / "link.gif"));
  EXPECT_EQ(read(dir.path / "sub" / "real.gif"), "GIF");
}

TEST(StagedFile, ASignalRemovesEveryUnfinishedFileAndADeviceIsWrittenInPlace) {
  TempDir dir;
  StagedFile a, b, device;
  std::string error;
  ASSERT_TRUE(a.create((dir.path / "a").string(), error)) << error;
  ASSERT_TRUE(b.create((dir.path / "b").string(), error)) << error;
  ASSERT_TRUE(device.create("/dev/null", error)) << error;
  EXPECT_TRUE(device.in_place());
  EXPECT_EQ(dir.names().size(), 2u);
  remove_staged_files();
  EXPECT_TRUE(dir.names().empty());
  ASSERT_TRUE(device.commit(error)) << error;
  EXPECT_TRUE(fs::exists("/dev/null"));
}

TEST(StagedFile, ANewNameIsNeverTakenFromAnotherFileNorThroughALink) {
  TempDir dir;
  put(dir.path / "elsewhere", "keep");
  put(dir.path / "one.png", "keep");
  fs::create_symlink(dir.path / "elsewhere", dir.path / "two.png");
  StagedFile staged;
  std::string error;
  ASSERT_TRUE(staged.create_new(dir.path.string(), "one.png", error)) << error;
  put(staged, "PNG");
  bool taken = false;
  for (const char* name : {"one.png", "two.png"}) {
    EXPECT_FALSE(staged.commit_new(name, taken, error)) << name;
    EXPECT_TRUE(taken) << name;
  }
  ASSERT_TRUE(staged.commit_new("three.png", taken, error)) << error;
  EXPECT_EQ(read(dir.path / "three.png"), "PNG");
  EXPECT_EQ(read(dir.path / "one.png"), "keep");
  EXPECT_EQ(read(dir.path / "elsewhere"), "keep");
  EXPECT_EQ(dir.names().size(), 4u) << "no temporary file left";
}

TEST(StagedFile, ABrokenPipeIsToldAsTheReaderGoneAndTheTemporaryNameAsThePath) {
  TempDir dir;
  const std::string path = (dir.path / "v.webm").string();
  StagedFile staged;
  std::string error;
  ASSERT_TRUE(staged.create(path, error)) << error;
  const std::string temp = (dir.path / *unfinished(dir).begin()).string();
  EXPECT_EQ(staged.explain("cannot write " + temp + ": " + std::strerror(EPIPE)),
            "cannot write " + path + ": the reader of " + path + " went away");
}

// A descriptor of this process, by each name it has, is written through
// itself: what an appending descriptor held stays, and its offset moves on.
TEST(StagedFile, ADescriptorIsWrittenThroughItselfInItsAppendMode) {
  TempDir dir;
  const fs::path log = dir.path / "log.txt";
  put(log, "line 1\n");
  const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const std::string number = std::to_string(fd);
  for (const std::string& path : {"/dev/fd/" + number, "/proc/self/fd/" + number,
                                  "/proc/" + std::to_string(getpid()) + "/fd/" + number}) {
    StagedFile staged;
    std::string error;
    ASSERT_TRUE(staged.create(path, error)) << path << ": " << error;
    EXPECT_TRUE(staged.in_place()) << path;
    put(staged, path + "\n");
    ASSERT_TRUE(staged.commit(error)) << error;
  }
  ::close(fd);
  EXPECT_EQ(read(log), "line 1\n/dev/fd/" + number + "\n/proc/self/fd/" + number + "\n/proc/" +
                           std::to_string(getpid()) + "/fd/" + number + "\n");
  EXPECT_EQ(dir.names(), (std::set<std::string>{"log.txt"})) << "nothing staged or renamed";
}

// The temporary file swapped for a link (or taken away) while it is written:
// nothing is renamed, the file the link names is untouched, and the output
// keeps what it held.
TEST(StagedFile, ASwappedTemporaryFileIsNeverRenamed) {
  for (const bool link : {true, false}) {
    TempDir dir;
    put(dir.path / "victim.txt", "keep");
    put(dir.path / "out.csv", "older");
    StagedFile staged;
    std::string error;
    ASSERT_TRUE(staged.create((dir.path / "out.csv").string(), error)) << error;
    const fs::path temp = dir.path / *unfinished(dir).begin();
    fs::remove(temp);
    if (link) fs::create_symlink(dir.path / "victim.txt", temp);
    put(staged, "newer");
    EXPECT_FALSE(staged.commit(error)) << link;
    EXPECT_THAT(error, ::testing::HasSubstr("taken away or replaced while being written"));
    EXPECT_EQ(read(dir.path / "victim.txt"), "keep");
    EXPECT_EQ(read(dir.path / "out.csv"), "older");
    EXPECT_EQ(fs::is_symlink(temp), link) << "another's link is not ours to remove";
  }
}

// Folders made part by part, deepest first in `made`, through a link of the
// user's own; removed again only while empty.
TEST(StagedFile, FoldersAreMadeThroughOwnLinksAndRemovedWhileEmpty) {
  TempDir dir;
  fs::create_directory(dir.path / "real");
  fs::create_symlink("real", dir.path / "mine");
  std::vector<std::string> made;
  FolderId id;
  std::string error;
  ASSERT_TRUE(make_folders((dir.path / "mine/a/b").string(), made, id, error)) << error;
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0], (dir.path / "real/a/b").string());
  EXPECT_EQ(made[1], (dir.path / "real/a").string());
  struct stat status {};
  ASSERT_EQ(stat((dir.path / "real/a/b").c_str(), &status), 0);
  EXPECT_EQ(id, (FolderId{status.st_dev, status.st_ino}));
  put(dir.path / "real/a/keep.txt", "");
  remove_made_folders(made);
  EXPECT_FALSE(fs::exists(dir.path / "real/a/b"));
  EXPECT_TRUE(fs::exists(dir.path / "real/a/keep.txt")) << "a folder that holds a file stays";
  put(dir.path / "file", "");
  EXPECT_FALSE(make_folders((dir.path / "file/x").string(), made, id, error));
  EXPECT_EQ(error, std::strerror(ENOTDIR));
}

}  // namespace
}  // namespace flackershow
