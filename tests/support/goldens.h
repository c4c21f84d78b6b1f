// The golden table (tests/golden/table.txt): runs of the recorder with the
// SHA-256 of every page they keep, of their whole trace and of the README's
// pictures, the title page's text, and the reference pictures beside it that
// locate a pixel that moved. Read by the golden test, written again on purpose
// by scripts/update-goldens.
//
// A page's digest is the SHA-256 of its 640 x 350 colour indices (0-15), one
// byte a pixel, row after row; a trace's and a picture's, that of the file's
// bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/pictures.h"

namespace flackershow::testing {

// "-" stands for a digest not yet written.
inline constexpr const char* no_digest = "-";

struct GoldenFrame {
  std::uint64_t number = 0;
  std::string digest;
  std::string note;  // what the frame shows
  std::size_t line = 0;
};

// A run of the recorder: its options (start time, keys, --until), the digest
// of its trace, and the frames kept.
struct GoldenScenario {
  std::string name;
  std::vector<std::string> args;
  std::string trace_digest;
  std::vector<GoldenFrame> frames;
  std::size_t line = 0, trace_line = 0;
};

// A picture of the README (docs/...), with the recorder's options that make it.
struct GoldenPicture {
  std::string path;  // relative to the source tree
  std::vector<std::string> args;
  std::string digest;
  std::size_t line = 0, digest_line = 0;
};

struct GoldenTable {
  std::vector<std::string> lines;              // the file as read, for writing it again
  std::vector<std::string> title;              // 25 lines of 80 characters
  std::size_t title_first = 0, title_end = 0;  // the title's lines [first, end)
  std::vector<GoldenScenario> scenarios;
  std::vector<GoldenPicture> pictures;
};

// The table at `path`; an error names the line.
struct TableRead {
  std::optional<GoldenTable> table;
  std::string error;
};
TableRead read_golden_table(const std::filesystem::path& path);
// The table with its digests and title as they now stand, lines in place.
std::string write_golden_table(const GoldenTable& table);

// What a scenario's run made.
struct ScenarioRun {
  std::string error;  // the recorder's messages when it failed
  std::vector<std::string> title;
  std::string trace_digest;
  std::map<std::uint64_t, Picture> pages;                // the frames kept
  std::map<std::uint64_t, std::filesystem::path> files;  // their PNGs, in `work`
};
ScenarioRun run_scenario(const GoldenScenario& scenario, const std::filesystem::path& work);

// The picture made again, as a file in `work`.
struct PictureRun {
  std::string error;
  std::filesystem::path file;
};
PictureRun run_picture(const GoldenPicture& picture, const std::filesystem::path& work);

// Where the reference picture of a scenario's frame lives, below the table's
// folder: NAME/frame-NNNNNN.png.
std::filesystem::path reference_path(const std::filesystem::path& table_dir,
                                     const GoldenScenario& scenario, std::uint64_t frame);

std::string page_digest(const Picture& page);
std::string file_digest(const std::filesystem::path& path);

// The first pixel, in reading order, where two pictures of one size differ,
// and how many do.
struct PixelDifference {
  int x = 0, y = 0;
  int want = 0, got = 0;
  std::size_t count = 0;
};
std::optional<PixelDifference> first_difference(const Picture& want, const Picture& got);
// "first differing pixel (x, y): colour W in the golden, now G; N pixels differ"
std::string describe(const PixelDifference& difference);

// Why two pictures of the README differ, decoded: the frame and the first
// pixel, or what else differs (size, frame count, delays); empty when they
// decode alike (the files differ only in their encoding).
std::string picture_difference(const std::filesystem::path& want, const std::filesystem::path& got);

}  // namespace flackershow::testing
