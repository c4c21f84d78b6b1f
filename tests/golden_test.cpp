// The pictures the program draws, held against the golden table
// (tests/golden/table.txt): every kept page of every scenario, each whole
// trace, the title page, and the README's pictures in docs/. A failure names
// the scenario, the frame and the first pixel that moved.
//
// `golden_test --update` (scripts/update-goldens) writes the table, its
// reference pictures and the README's pictures again from what the program
// draws now, for a change that means to alter a picture; the change's diff
// then shows which frames moved.
#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <set>

#include "tests/support/goldens.h"
#include "tests/support/sha256.h"
#include "tests/temp_dir.h"

namespace flackershow::testing {
namespace {

namespace fs = std::filesystem;

// The paths lead into the source tree, so --update replaces the goldens there in place.
const fs::path source_dir = SOURCE_DIR;
const fs::path table_dir = source_dir / "tests" / "golden";
const fs::path table_path = table_dir / "table.txt";

const TableRead& golden() {
  // The table is read once, at the first call, and the same result then serves the test
  // registration, the test bodies and update().
  static const TableRead read = read_golden_table(table_path);
  return read;
}

// A test name from a scenario's name or a picture's path.
std::string test_name(std::string text) {
  for (char& c : text) {
    // GoogleTest takes only letters, digits and underscores in these names, so "docs/a.png"
    // becomes "docs_a_png". Names that differ only in other characters would collide, and the
    // names within a suite must be unique. The cast is needed because isalnum is undefined for a
    // negative char.
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return text;
}

// The numbers 0 to n - 1, which the suites below take as parameters; for n = 0 the list is empty
// and no test is made.
std::vector<std::size_t> indices(std::size_t n) {
  std::vector<std::size_t> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = i;
  return out;
}

const char* const update_hint = " (scripts/update-goldens writes the goldens again on purpose)";

// An unreadable table leaves both suites below without tests, so this is the test that fails then,
// showing the reader's message.
TEST(GoldenTable, Reads) { EXPECT_EQ(golden().error, ""); }

// Where two title pages differ first.
std::string title_difference(const std::vector<std::string>& want,
                             const std::vector<std::string>& got) {
  // Equal line counts are settled first, since the loop below indexes both pages by the golden's
  // rows.
  if (want.size() != got.size()) {
    return std::to_string(got.size()) + " lines, the golden " + std::to_string(want.size());
  }
  for (std::size_t row = 0; row < want.size(); ++row) {
    if (want[row] == got[row]) continue;
    std::size_t column = 0;
    // The scan ends with the shorter line, so "abc" against "abcd" differs at column 4, counted
    // from 1.
    while (column < want[row].size() && column < got[row].size() &&
           want[row][column] == got[row][column]) {
      ++column;
    }
    return "row " + std::to_string(row + 1) + ", column " + std::to_string(column + 1) +
           " first differs: \"" + got[row] + "\", the golden \"" + want[row] + "\"";
  }
  return "";
}

class Scenario : public ::testing::TestWithParam<std::size_t> {};

TEST_P(Scenario, DrawsItsGoldenFrames) {
  // The table can be used without a check because this test exists only for indices taken from it.
  const GoldenTable& table = *golden().table;
  const GoldenScenario& scenario = table.scenarios[GetParam()];
  const std::string name = "scenario " + scenario.name;
  TempDir work;
  const ScenarioRun run = run_scenario(scenario, work.path);
  // A failed recording ends the test here, since the pages looked up below may not be there.
  ASSERT_EQ(run.error, "") << name << ": the recorder failed";

  const std::string title = title_difference(table.title, run.title);
  EXPECT_EQ(title, "") << name << ": the title page differs" << update_hint;
  EXPECT_EQ(run.trace_digest, scenario.trace_digest)
      << name << ": the trace differs from its golden" << update_hint;

  for (const GoldenFrame& frame : scenario.frames) {
    const std::string where =
        name + ", frame " + std::to_string(frame.number) + " (" + frame.note + ")";
    const Picture& page = run.pages.at(frame.number);
    const fs::path reference = reference_path(table_dir, scenario, frame.number);
    const auto golden_page = read_png(reference);
    // The reference picture must first match the table itself, or the pixel named below would come
    // from a comparison with the wrong picture. Such a frame fails on its own account and the loop
    // goes on to the next.
    if (!golden_page || page_digest(*golden_page) != frame.digest) {
      ADD_FAILURE() << where << ": the reference picture "
                    << reference.lexically_relative(source_dir)
                    << " is missing or not the one the table names" << update_hint;
      continue;
    }
    // The digest alone decides; the pixels are compared only to word the failure.
    if (page_digest(page) == frame.digest) continue;
    const auto difference = first_difference(*golden_page, page);
    ADD_FAILURE() << where << ": the page differs from its golden; "
                  << (difference ? describe(*difference) : "the pictures' sizes differ")
                  << update_hint;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Goldens, Scenario,
    ::testing::ValuesIn(indices(golden().table ? golden().table->scenarios.size() : 0)),
    [](const auto& info) { return test_name(golden().table->scenarios[info.param].name); });
// GoogleTest fails a parameterized suite that has no instances. This lets an unreadable table, or
// one without scenarios, pass here and leaves the report to GoldenTable.Reads.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Scenario);

class ReadmePicture : public ::testing::TestWithParam<std::size_t> {};

// The README shows what the program draws: each picture is the one the
// table names, and the recorder makes it again byte for byte.
TEST_P(ReadmePicture, IsWhatTheRecorderDrawsNow) {
  const GoldenPicture& picture = golden().table->pictures[GetParam()];
  const fs::path file = source_dir / picture.path;
  ASSERT_TRUE(fs::exists(file)) << picture.path << " is missing" << update_hint;
  // Two links are checked: the file against the table here, and a new recording against the file
  // below. This one does not stop the test, so both can be reported.
  EXPECT_EQ(file_digest(file), picture.digest)
      << picture.path << " is not the picture the table names" << update_hint;
  TempDir work;
  const PictureRun run = run_picture(picture, work.path);
  ASSERT_EQ(run.error, "") << picture.path << ": the recorder failed";
  if (file_digest(run.file) == file_digest(file)) return;
  const std::string difference = picture_difference(file, run.file);
  // Other bytes fail even if every pixel agrees; an empty difference then means that only the
  // encoding changed.
  ADD_FAILURE() << picture.path << " is no longer what the recorder draws: "
                << (difference.empty() ? "the same pictures, encoded otherwise" : difference)
                << update_hint;
}

INSTANTIATE_TEST_SUITE_P(
    Goldens, ReadmePicture,
    ::testing::ValuesIn(indices(golden().table ? golden().table->pictures.size() : 0)),
    [](const auto& info) { return test_name(golden().table->pictures[info.param].path); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ReadmePicture);

// The digest itself, on the standard's examples and across block edges.
TEST(Sha256, KnownDigests) {
  struct Case {
    std::string text;
    const char* digest;
  };
  // The 56-byte text fills its 64-byte block so far that the padding and the length need a second
  // one. The million letters make exactly 15625 blocks.
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) EXPECT_EQ(sha256(c.text), c.digest) << c.text.size() << " bytes";
  // The same bytes added in pieces of every size up to a block and a half.
  const std::string text(200, 'x');
  for (std::size_t piece = 1; piece <= 96; ++piece) {
    Sha256 digest;
    for (std::size_t at = 0; at < text.size(); at += piece) {
      // substr cuts the last piece at the end of the text: pieces of 96 add 96, 96 and 8 bytes.
      digest.add(std::string_view(text).substr(at, piece));
    }
    EXPECT_EQ(digest.hex(), sha256(text)) << "pieces of " << piece;
  }
}

// A failure locates the pixel: the first one in reading order, and how many.
TEST(GoldenTable, DifferencesNameTheFirstPixel) {
  Picture want{640, 350, std::vector<std::uint8_t>(640 * 350, 0)};
  struct Case {
    std::vector<std::pair<int, int>> moved;  // (x, y), in any order
    std::string said;
  };
  // The second case lists its pixels out of order. (639, 12) lies at offset 12 * 640 + 639 = 8319
  // and (0, 13) at 8320, so the end of row 12 comes just before the start of row 13.
  const Case cases[] = {
      {{{319, 200}},
       "first differing pixel (319, 200): colour 0 in the golden, now 9; 1 pixel "
       "differs"},
      {{{5, 300}, {639, 12}, {0, 13}},
       "first differing pixel (639, 12): colour 0 in the golden, now 9; 3 pixels differ"},
  };
  for (const Case& c : cases) {
    Picture got = want;
    for (const auto& [x, y] : c.moved) got.pixels[y * 640 + x] = 9;
    const auto difference = first_difference(want, got);
    ASSERT_TRUE(difference);
    EXPECT_EQ(describe(*difference), c.said);
  }
  EXPECT_FALSE(first_difference(want, want));
}

// Writes the goldens again from what the program draws now; says what moved.
int update() {
  // The table must be readable even for an update, because it says which scenarios, frames and
  // pictures there are. Only the digests and the title page are renewed.
  if (!golden().table) {
    std::cerr << "golden_test: " << golden().error << "\n";
    return 1;
  }
  // The changes go into a copy that is written after the last recording, so a failure on the way
  // leaves table.txt as it was. The pictures are copied as each scenario finishes.
  GoldenTable table = *golden().table;
  std::vector<std::string> moved;
  std::optional<std::vector<std::string>> title;
  for (GoldenScenario& scenario : table.scenarios) {
    TempDir work;
    const ScenarioRun run = run_scenario(scenario, work.path);
    if (!run.error.empty()) {
      std::cerr << "golden_test: scenario " << scenario.name << ": " << run.error << "\n";
      return 1;
    }
    // The table holds a single title page for all scenarios, so two that disagree cannot both be
    // recorded.
    if (title && *title != run.title) {
      std::cerr << "golden_test: scenario " << scenario.name << " shows another title page\n";
      return 1;
    }
    title = run.title;
    if (run.trace_digest != scenario.trace_digest) moved.push_back(scenario.name + ": the trace");
    scenario.trace_digest = run.trace_digest;
    const fs::path folder = table_dir / scenario.name;
    fs::create_directories(folder);
    // The sweep below compares paths as they are spelled, so reference_path has to build them from
    // the same folder as here, or pictures just copied would be removed.
    std::set<fs::path> kept;
    for (GoldenFrame& frame : scenario.frames) {
      const std::string digest = page_digest(run.pages.at(frame.number));
      const fs::path reference = reference_path(table_dir, scenario, frame.number);
      // A missing reference counts as moved even if its digest still holds. This affects only the
      // report, as every reference is copied anyway.
      if (digest != frame.digest || !fs::exists(reference)) {
        moved.push_back(scenario.name + ": frame " + std::to_string(frame.number));
      }
      frame.digest = digest;
      fs::copy_file(run.files.at(frame.number), reference, fs::copy_options::overwrite_existing);
      kept.insert(reference);
    }
    for (const auto& entry : fs::directory_iterator(folder)) {
      // Removes the pictures of frames that the table no longer lists; files of other kinds stay.
      if (!kept.count(entry.path()) && entry.path().extension() == ".png") {
        fs::remove(entry.path());
        moved.push_back(scenario.name + ": " + entry.path().filename().string() + " removed");
      }
    }
  }
  if (title && *title != table.title) moved.push_back("the title page");
  // Without any scenario no title was recorded, and the table keeps its own.
  if (title) table.title = *title;
  for (GoldenPicture& picture : table.pictures) {
    TempDir work;
    const PictureRun run = run_picture(picture, work.path);
    if (!run.error.empty()) {
      std::cerr << "golden_test: " << picture.path << ": " << run.error << "\n";
      return 1;
    }
    const std::string digest = file_digest(run.file);
    if (digest != picture.digest) moved.push_back(picture.path);
    picture.digest = digest;
    fs::copy_file(run.file, source_dir / picture.path, fs::copy_options::overwrite_existing);
  }
  // The temporary stream closes at the end of this statement, so the table is written out before
  // the report is printed.
  std::ofstream(table_path) << write_golden_table(table);
  for (const auto& what : moved) std::cout << "moved: " << what << "\n";
  std::cout << (moved.empty() ? "goldens: nothing moved\n" : "goldens: written again\n");
  return 0;
}

}  // namespace
}  // namespace flackershow::testing

int main(int argc, char** argv) {
  // Handled before GoogleTest sees the arguments, and only when --update is the sole one; anything
  // else runs the tests.
  if (argc == 2 && std::strcmp(argv[1], "--update") == 0) {
    return flackershow::testing::update();
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
