// flackershow-record: usage errors, what a run writes (trace, title,
// pictures, GIF) checked against the same run made in-process, and how runs
// end: Esc, signals, failed outputs.
#include <fcntl.h>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "app/driver.h"
#include "recorder/key_plan.h"
#include "recorder/record_options.h"
#include "tests/support/headless_run.h"
#include "tests/temp_dir.h"
#include "utf8/printable.h"

namespace flackershow {
namespace {

namespace fs = std::filesystem;

// What one run left behind: the exit status, or -1 when the process did not exit by itself (a
// signal ended it), and the text captured from its two output streams.
struct Result {
  int status;
  std::string err, out;
};

// Runs the recorder with `args` (shell words, already quoted) in `dir`, or in
// a folder of its own; `shell` comes before it on the shell's line, and
// `redirect` replaces the redirection of its standard streams.
Result run_recorder(const std::string& args, const fs::path& dir, const std::string& shell = "",
                    const std::string& redirect = "") {
  // The capture files sit in the run's own folder, so they must be read and removed before a test
  // lists that folder with entries().
  const fs::path err = dir / "stderr.txt", out = dir / "stdout.txt";
  // Standard input is /dev/null here, so the recorder cannot wait on the terminal of whoever runs
  // the tests.
  const std::string streams =
      redirect.empty() ? "</dev/null 2>'" + err.string() + "' >'" + out.string() + "'" : redirect;
  // Because of exec the recorder takes the shell's place, so the raw status is the recorder's own,
  // and limits or ignored signals set up by `shell` carry over to it. Status 99 marks a folder
  // that could not be entered, apart from the statuses the recorder documents.
  std::string command = "cd '" + dir.string() + "' || exit 99; " + shell +
                        " exec '" RECORDER_PATH "' " + args + " " + streams;
  int raw = std::system(command.c_str());
  // Braced initializers are evaluated left to right, and both files are read in full here, before
  // the removals below.
  Result result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(err), read_file(out)};
  fs::remove(err);
  fs::remove(out);
  return result;
}

// For runs whose files do not matter: the folder lives only as long as this call, while the
// returned strings are copies of what was captured.
Result run_recorder(const std::string& args) {
  TempDir dir;
  return run_recorder(args, dir.path);
}

// Line ends are dropped, so a last line without its newline counts like a whole one; a test that
// cares must look at the raw text. A file that cannot be opened gives an empty list.
std::vector<std::string> read_lines(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Every name in `dir`, hidden ones included.
std::set<std::string> entries(const fs::path& dir) {
  // A sorted set makes two listings comparable with ==, whatever order the directory iterator
  // yields.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

// Each repetition starts with a space, so the result can be appended straight to other arguments:
// many_keys(2, "1:a") is " --key 1:a --key 1:a". With n = 0 it is empty.
std::string many_keys(int n, const std::string& tick_and_key) {
  std::string words;
  for (int i = 0; i < n; ++i) words += " --key " + tick_and_key;
  return words;
}

// Every usage error is status 2, says what was wrong, and writes nothing.
TEST(RecordUsage, BadCommandLinesSayWhatWasWrongAndWriteNothing) {
  // `setup` is a shell fragment that ends in "&&" because the word true is put after it, and
  // `says` is a part of the message, not all of it.
  struct Case {
    std::string setup, args, says;
  };
  // The queue cases count exactly: an Esc and the 32 keys typed after it in the same tick make 33,
  // one more than the queue holds, so the oldest, the Esc, is lost. In the frame cases the number
  // named is the first one out of reach: 3-12 with --until 5 names frame 6.
  const Case cases[] = {
      {"", "--bogus", "unknown option '--bogus'"},
      {"", "--until 5 stray", "unknown option 'stray'"},
      {"", "--start 25:00:00 --until 5", "--start '25:00:00'"},
      {"", "--start 12:00 --until 5", "--start '12:00'"},
      {"", "--key 5:foo --until 5", "KEY 'foo' not understood"},
      {"", "--key F1 --until 5", "expected TICK:KEY"},
      {"", "--key x:a --until 5", "TICK must be a whole number"},
      {"", "--frames 5-2", "--frames '5-2'"},
      {"", "--frames 0", "--frames '0'"},
      {"", "--frames 1,,2", "--frames '1,,2'"},
      {"", "--until 0", "--until '0'"},
      {"", "--until=", "--until ''"},
      {"", "--until 5 --until 6", "--until given more than once"},
      {"", "--until 5 --quiet --quiet", "--quiet given more than once"},
      {"", "--until 5 --key=", "--key '': expected TICK:KEY"},
      {"", "--until 5 --out=", "--out needs a non-empty path"},
      {"", "--trace", "--trace needs a value"},
      {"", "--until 5 --trace=", "--trace needs a non-empty path"},
      // A run that nothing ends: no Esc, or none that the animation reads.
      {"", "--key 0:space --trace t.csv",
       "the run would never end: give --frames, --until or an esc key"},
      {"", "--key 0:esc --key 1:space --gif h.gif", "the title page drops it"},
      {"", "--key 0:space --key 1:esc" + many_keys(32, "1:a") + " --gif h.gif",
       "pushed out of the 32-key queue"},
      {"", "--key 0:esc" + many_keys(32, "0:a") + " --key 0:space --trace t.csv",
       "pushed out of the 32-key queue"},
      // Frames beyond the end, numbers that would wrap.
      {"", "--frames 10 --until 5", "frame 10 is beyond --until 5"},
      {"", "--frames 3-12 --until 5 --trace t.csv", "frame 6 is beyond --until 5"},
      {"", "--key 18446744073709551615:a --until 3", "TICK must be at most 100000000000000"},
      {"", "--key 100000000000001:esc", "TICK must be at most"},
      {"", "--frames 1-99999999999999999999", "frame numbers must be at most"},
      {"", "--until 100000000000001 --trace t.csv", "frame numbers must be at most"},
      // Two outputs on one file, by name, through a link or a hard link, or a
      // picture's name.
      {"", "--until 3 --gif x --trace x", "--trace 'x' and --gif 'x' name the same file"},
      {"", "--until 3 --gif y.gif --title y.gif", "name the same file"},
      {"mkdir sub &&", "--until 3 --gif ./sub/../y.gif --title y.gif", "name the same file"},
      {"ln -s t.csv link.csv &&", "--until 3 --trace t.csv --gif link.csv", "name the same file"},
      {"echo >t.csv && ln t.csv hard.csv &&", "--until 3 --trace t.csv --gif hard.csv",
       "name the same file"},
      {"", "--until 3 --trace /dev/stdout --gif /dev/stdout", "name the same file"},
      {"", "--frames 1 --gif frame-000001.png", "is the picture of frame 1 in --out '.'"},
      // Six digits at least, more from frame 1000000 on.
      {"", "--frames 1000000 --gif frame-1000000.png", "is the picture of frame 1000000"},
      {"", "--frames 1-9 --out pics --trace pics/frame-000004.png", "picture of frame 4"},
      {"", "--frames 1 --out pics/ --gif pics/frame-000001.png", "picture of frame 1"},
      {"mkdir pics &&", "--frames 1 --out pics// --gif ./pics/./frame-000001.png",
       "picture of frame 1"},
      {"mkdir pics && ln -s pics/frame-000002.png two.png &&",
       "--frames 2 --out pics --gif two.png", "picture of frame 2"},
      {"mkdir pics && echo >pics/frame-000002.png && ln pics/frame-000002.png two.png &&",
       "--frames 2 --out pics --gif two.png", "picture of frame 2"},
      {"", "--frames 1 --out pics --gif pics", "is the --out folder"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // Runs as "cd DIR && mkdir pics && true", so a step of the setup that fails stops the test
    // here instead of passing for a finding about the recorder.
    if (!c.setup.empty()) {
      ASSERT_EQ(std::system(("cd " + dir.path.string() + " && " + c.setup + " true").c_str()), 0);
    }
    // Taken after the setup, so its files and links count as already there and only what the
    // recorder adds or removes shows up as a difference.
    const auto before = entries(dir.path);
    Result r = run_recorder(c.args, dir.path);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << " said: " << r.err;
    EXPECT_NE(r.err.find("(try --help)"), std::string::npos) << c.args;
    EXPECT_EQ(entries(dir.path), before) << c.args;
  }
}

// The counterpart of the same-file errors above: these pairs look alike but must be accepted, so a
// stricter check for clashes would fail here.
TEST(RecordUsage, DistinctFilesAndTheNullDeviceTwiceAreFine) {
  TempDir dir;
  EXPECT_EQ(run_recorder("--until 3 --trace a.csv --gif b.gif --title c.txt", dir.path).status, 0);
  EXPECT_EQ(run_recorder("--until 3 --trace /dev/null --gif /dev/null", dir.path).status, 0);
  // Only pictures that will be written can clash. Frame 2 is not asked for, so its name is free
  // for the GIF.
  EXPECT_EQ(run_recorder("--frames 1 --gif frame-000002.png", dir.path).status, 0);
  // The picture goes to pics/frame-000001.png, so the same name in the current folder is another
  // file.
  EXPECT_EQ(run_recorder("--frames 1 --out pics --gif frame-000001.png", dir.path).status, 0);
}

TEST(RecordUsage, HelpListsEveryExitStatus) {
  Result r = run_recorder("--help");
  EXPECT_EQ(r.status, 0);
  for (const char* says : {"--start", "--key", "--frames", "--until", "--trace", "--title", "--gif",
                           "--out", "0 done", "1 run-time error", "2 usage error",
                           "3 the title page", "4 an output", "5 Esc ended", "128+N"}) {
    EXPECT_NE(r.out.find(says), std::string::npos) << says;
  }
}

TEST(RecordUsage, VersionNamesTheProgram) {
  // The other option is valid and would start a run, yet --version wins: the version goes to
  // standard output with status 0.
  Result r = run_recorder("--until 3 --version");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.starts_with("flackershow-record ")) << r.out;
}

TEST(RecordUsage, ControlCharactersInAnArgumentAreShownEscaped) {
  // The shell's printf turns the escapes into a real ESC byte and a real tab, so the recorder gets
  // raw control characters in its argument.
  Result r = run_recorder("--key \"$(printf '5:\\033[31m\\tx')\" --until 5");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("KEY '\\x1b[31m\\tx' not understood"), std::string::npos) << r.err;
  // The message may hold the escaped text only; a raw ESC byte would act on the terminal that
  // shows it.
  EXPECT_EQ(r.err.find('\033'), std::string::npos);

  struct Case {
    std::string_view text, shown;
  };
  // The literal with the C1 control is split in two because a hex escape takes every hex digit
  // that follows: written in one piece, \x9b31 would be read as a single number. In the expected
  // strings the double backslash stands for a visible one.
  const Case cases[] = {
      {"plain", "plain"},
      {"a\nb\rc\td", "a\\nb\\rc\\td"},
      {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},
      {"\x7f", "\\x7f"},
      {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},  // UTF-8 stays
      {"\xc2\x9b"
       "31m",
       "\\xc2\\x9b31m"},                    // C1 control
      {"\xff\xc3", "\\xff\\xc3"},           // not UTF-8
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},  // a surrogate
  };
  for (const Case& c : cases) EXPECT_EQ(printable(c.text), c.shown) << c.shown;
}

TEST(RecordUsage, KeysAndTimesParse) {
  EXPECT_EQ(parse_key("a"), (KeyPress{'a', 0x1E}));
  EXPECT_EQ(parse_key("#"), (KeyPress{'#', 0x04}));
  EXPECT_EQ(parse_key("space"), (KeyPress{' ', 0x39}));
  EXPECT_EQ(parse_key("f12"), (KeyPress{0, 0x86}));
  EXPECT_EQ(parse_key("pgdn"), (KeyPress{224, 0x51}));
  // Names are matched by case, so "Esc" fails where "esc" works. An empty name and a raw control
  // character are refused too.
  EXPECT_FALSE(parse_key("Esc"));
  EXPECT_FALSE(parse_key(""));
  EXPECT_FALSE(parse_key("\x1b"));
  // 23 * 3600 + 59 * 60 + 50 = 86390 seconds since midnight.
  EXPECT_EQ(parse_time_of_day("23:59:50"), 86390.0);
  EXPECT_EQ(parse_time_of_day("00:00:00.5"), 0.5);
  // The day ends before 24:00:00, and a decimal point needs at least one digit after it.
  EXPECT_FALSE(parse_time_of_day("24:00:00"));
  EXPECT_FALSE(parse_time_of_day("12:00:00."));
}

TEST(RecordUsage, OptionsTakeTheirValuesAsWritten) {
  // Mixes both spellings, --key=VALUE and --key VALUE, and gives the keys out of tick order: 5:b,
  // 0:esc, 5:a must come out as esc, b, a.
  const std::string_view args[] = {"--key=5:b", "--until", "7",   "--key",   "0:esc", "--key",
                                   "5:a",       "--out",   "-d-", "--trace", "--gif"};
  ParseResult parsed = parse_record_options(args);
  ASSERT_TRUE(std::holds_alternative<RecordOptions>(parsed));
  const auto& options = std::get<RecordOptions>(parsed);
  // Sorted by tick, keys of one tick in the order given.
  ASSERT_EQ(options.keys.size(), 3u);
  EXPECT_EQ(options.keys[0].key, *parse_key("esc"));
  EXPECT_EQ(options.keys[1].key, *parse_key("b"));
  EXPECT_EQ(options.keys[2].key, *parse_key("a"));
  EXPECT_EQ(options.until, 7u);
  EXPECT_EQ(options.out_dir, "-d-");
  EXPECT_EQ(options.trace_path, "--gif");  // a value is the next word, whatever it is
  // No --start is given, so this is the default: noon, 43200 seconds into the day, converted to a
  // tick.
  EXPECT_EQ(options.start_tick, tick_of_day(12 * 3600.0));
}

// The key plan against the program itself: a run ends by Esc exactly when the
// plan says an Esc is read, and the title page passes exactly when it says so.
struct PlanCase {
  // Not only a label: the test below expects a lost space exactly in the failing cases whose name
  // begins with "space and".
  const char* name;
  std::vector<ScriptedKey> keys;
  bool passes;
  // Compared only when `passes` is true; for a title page that never passes, the value is a
  // placeholder.
  EscPlan::Fate fate;
};

// Builds a script from the listed keys plus `floods` presses of "a" at flood_tick. keys_of({{0,
// "space"}, {1, "esc"}}, 31, 1) gives space, esc and then 31 times "a". Key names must be valid,
// since the parsed result is dereferenced unchecked.
std::vector<ScriptedKey> keys_of(std::initializer_list<std::pair<std::uint64_t, const char*>> list,
                                 int floods = 0, std::uint64_t flood_tick = 0) {
  std::vector<ScriptedKey> keys;
  for (auto [tick, key] : list) keys.push_back({tick, *parse_key(key)});
  for (int i = 0; i < floods; ++i) keys.push_back({flood_tick, *parse_key("a")});
  // The sort has to be stable: the flood keys are appended last and must stay behind listed keys
  // of the same tick, or they would not be the ones that push the Esc or the space out.
  std::stable_sort(keys.begin(), keys.end(),
                   [](const ScriptedKey& a, const ScriptedKey& b) { return a.tick < b.tick; });
  return keys;
}

enum class RunEnd { title_waits, esc, still_running };

// Runs the program on the scripted keys for at most `frames` frames and reduces the outcome to
// what the plan predicts. With these scripts the program ending by itself is taken to mean that it
// read an Esc.
RunEnd run_in_process(const std::vector<ScriptedKey>& keys, std::uint64_t frames) {
  switch (testing::HeadlessRun(keys).run(frames)) {
    case testing::RunEnd::title_waits:
      return RunEnd::title_waits;
    case testing::RunEnd::program_ended:
      return RunEnd::esc;
    case testing::RunEnd::stopped:
      break;
  }
  return RunEnd::still_running;
}

TEST(RecordKeyPlan, FollowsWhatTheTitlePageAndTheQueueConsume) {
  using Fate = EscPlan::Fate;
  // The pairs of cases sit on both sides of the limit of 32. An Esc with 31 keys after it fills
  // the queue exactly and is read; with 32 after it, it is pushed out. The same 32 keys a tick
  // later do no harm, as the Esc has been read by then. "space and 31 keys after it" counts the
  // Esc among the 31.
  const PlanCase cases[] = {
      {"no esc", keys_of({{0, "space"}}), true, Fate::none_typed},
      {"esc after space, same tick", keys_of({{0, "space"}, {0, "esc"}}), true, Fate::read},
      {"esc long after", keys_of({{0, "space"}, {500, "esc"}}), true, Fate::read},
      {"esc before space", keys_of({{0, "esc"}, {1, "space"}}), true, Fate::taken_by_title},
      {"esc before space, same tick", keys_of({{0, "esc"}, {0, "space"}}), true,
       Fate::taken_by_title},
      {"esc and 31 keys after it", keys_of({{0, "space"}, {1, "esc"}}, 31, 1), true, Fate::read},
      {"esc and 32 keys after it", keys_of({{0, "space"}, {1, "esc"}}, 32, 1), true,
       Fate::pushed_out},
      {"32 keys after esc, a tick later", keys_of({{0, "space"}, {1, "esc"}}, 32, 2), true,
       Fate::read},
      {"esc pushed out on the title page", keys_of({{0, "esc"}, {1, "space"}}, 32, 0), true,
       Fate::pushed_out},
      {"a second esc read", keys_of({{0, "esc"}, {1, "space"}, {9, "esc"}}), true, Fate::read},
      {"space and 31 keys after it", keys_of({{0, "space"}, {0, "esc"}}, 30, 0), true, Fate::read},
      {"space and 32 keys after it", keys_of({{0, "space"}, {0, "esc"}}, 31, 0), false,
       Fate::none_typed},
      {"no space", keys_of({{0, "a"}, {3, "esc"}}), false, Fate::none_typed},
  };
  for (const PlanCase& c : cases) {
    const TitlePlan title = plan_title(c.keys);
    EXPECT_EQ(title.passes, c.passes) << c.name;
    // The keys are sorted, so the last one has the highest tick. Fifty frames more give the
    // program room to react: an Esc at tick 500 is watched for 550 frames.
    const std::uint64_t frames = c.keys.back().tick + 50;
    const RunEnd end = run_in_process(c.keys, frames);
    if (!c.passes) {
      EXPECT_EQ(end, RunEnd::title_waits) << c.name;
      // A lost space is reported only when one was typed and pushed out. A script without any
      // space also fails to pass the title page, but has nothing to report as lost.
      EXPECT_EQ(title.lost_space.has_value(), std::string(c.name).starts_with("space and"))
          << c.name;
      continue;
    }
    EXPECT_EQ(plan_esc(c.keys, title).fate, c.fate) << c.name;
    // Any fate but read, whether taken by the title page, pushed out or never typed, must leave
    // the program running until the frame limit.
    EXPECT_EQ(end, c.fate == Fate::read ? RunEnd::esc : RunEnd::still_running) << c.name;
  }
}

TEST(RecordRun, TitleWaitingForAKeyTheScriptLacksIsStatusThree) {
  struct Case {
    std::string args, says;
  };
  // In the first two cases no space is scripted at all. In the third, the space and 32 more keys
  // fall on tick 0, which makes 33 and drops the space.
  const Case cases[] = {
      {"--key 10:a --until 5 --trace t.csv --gif g.gif", "no scripted key is left"},
      {"--key 10:a --trace t.csv", "no scripted key is left"},
      {"--key 0:space" + many_keys(32, "0:a") + " --until 5 --trace t.csv",
       "the space at tick 0 was pushed out of the 32-key queue by the keys typed after it"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Result r = run_recorder(c.args, dir.path);
    EXPECT_EQ(r.status, 3) << c.args;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << " said: " << r.err;
    // Each case names at least one output, and none of them may exist once the title page has
    // failed to pass.
    EXPECT_TRUE(entries(dir.path).empty()) << c.args;
  }
}

TEST(RecordRun, TraceRowsFollowTheRunUpToEsc) {
  TempDir dir;
  Result r = run_recorder("--key 0:space --key 15:f1 --key 20:esc --trace t.csv", dir.path);
  ASSERT_EQ(r.status, 0) << r.err;
  auto lines = read_lines(dir.path / "t.csv");
  // A header and the rows of frames 1 to 20. The Esc typed at tick 20 is read by frame 20, which
  // still gets its row.
  ASSERT_EQ(lines.size(), 21u);
  EXPECT_EQ(lines[0],
            "frame,tick,clock_seconds,burn_depth,burn_interval,next_burn_time,drop_row,drop_shift,"
            "smoke_rise,sway_offset,key");
  // Frame 1 polls one tick after noon's first tick; the candle started at it.
  const unsigned noon = 786520;
  char row[256];
  // 17 significant digits carry a double and 9 a float without loss, so the text must match
  // exactly. The next burn time goes through a float first, because the rounding to float shows in
  // the digits. The row ends in a comma: no key was read in frame 1, so the last field is empty.
  std::snprintf(row, sizeof row, "1,%u,%.17g,0,5,%.9g,1,0,0,1,", noon + 1,
                (noon + 1) * seconds_per_tick,
                static_cast<double>(static_cast<float>(noon * seconds_per_tick + 5)));
  EXPECT_EQ(lines[1], row);
  // A function key is written as two codes joined by a plus sign, a plain key such as Esc, below,
  // as one number.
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
  // Trailing blanks are kept, so even the empty last line has 80 characters.
  for (const auto& line : lines) EXPECT_EQ(line.size(), 80u);
  EXPECT_EQ(lines[0].substr(32, 15), "> FLACKERSHOW <");
  EXPECT_EQ(lines[12].substr(26, 28), "Press <Space> to start demo!");
  EXPECT_EQ(lines[23].substr(12, 56), "<Space>=Kerze brennt schneller ab   <ESC>=Demo abbrechen");
  EXPECT_EQ(lines[24], std::string(80, ' '));
}

// The pages of frames 1..n of a run made in-process.
std::vector<std::unique_ptr<Page>> pages_in_process(std::uint64_t n) {
  // The start tick is the one the trace test uses for noon, so these pages match recorder runs
  // without --start. The list counts from 0: frame n is pages[n - 1].
  return testing::collect_pages(n, testing::space_first(), 786520).pages;
}

// Reads a picture converted to `format`, or gives nothing when it is unreadable, has the wrong
// size or is not stored with a palette.
std::optional<std::vector<std::uint8_t>> read_png(const fs::path& path, std::uint32_t format) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  // The stored format has to be checked now, since image.format is overwritten below with the one
  // wanted for the output.
  if (image.width != page_width || image.height != page_height ||
      !(image.format & PNG_FORMAT_FLAG_COLORMAP)) {
    // After a successful begin, leaving before the finish call means freeing the reader by hand;
    // png_image_finish_read does so itself.
    png_image_free(&image);
    return {};
  }
  // Must be set before the buffer is sized, because PNG_IMAGE_SIZE works from it: three bytes a
  // pixel for RGB, one for gray.
  image.format = format;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  return pixels;
}

TEST(RecordRun, PicturesAreTheFramesPagesInThePalette) {
  TempDir dir;
  ASSERT_EQ(run_recorder("--frames 1,3,40-41 --out pics", dir.path).status, 0);
  // 41 is the last frame asked for, so every index used below exists.
  auto pages = pages_in_process(41);
  for (int frame : {1, 3, 40, 41}) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06d.png", frame);
    auto rgb = read_png(dir.path / "pics" / name, PNG_FORMAT_RGB);
    ASSERT_TRUE(rgb) << name;
    const Page& page = *pages[frame - 1];
    // Pixel i has its red, green and blue at 3 * i, 3 * i + 1 and 3 * i + 2. ASSERT stops at the
    // first wrong pixel instead of reporting a whole page of them.
    for (int i = 0; i < page_pixels; ++i) {
      const Rgb& c = palette[page[i]];
      ASSERT_EQ((*rgb)[3 * i], c.r) << name << " pixel " << i;
      ASSERT_EQ((*rgb)[3 * i + 1], c.g) << name << " pixel " << i;
      ASSERT_EQ((*rgb)[3 * i + 2], c.b) << name << " pixel " << i;
    }
  }
  // Frame 2 was run on the way to frame 3, but not asked for, so it has no picture.
  EXPECT_FALSE(fs::exists(dir.path / "pics" / "frame-000002.png"));
}

// Esc before frames asked for: what was reached is written, and status 5
// names the first frame missed.
TEST(RecordRun, EscBeforeFramesAskedForIsStatusFive) {
  struct Case {
    std::string args, says;
  };
  // The run ends at frame 5 each time. Of 4-9 the first frame missed is 6; of 2,7-9 it is 7, as 6
  // was never wanted. A later --until does not change the status.
  const Case cases[] = {
      {"--key 0:space --key 5:esc --frames 4-9", "before frame 6"},
      {"--key 0:space --key 5:esc --frames 2,7-9", "before frame 7"},
      {"--key 0:space --key 5:esc --frames 2,7-9 --trace t.csv --until 12", "before frame 7"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Result r = run_recorder(c.args, dir.path);
    EXPECT_EQ(r.status, 5) << c.args;
    EXPECT_NE(r.err.find("Esc ended the run at frame 5, " + c.says +
                         " that was asked for: outputs hold frames 1 to 5"),
              std::string::npos)
        << c.args << " said: " << r.err;
  }
  TempDir dir;
  ASSERT_EQ(run_recorder("--key 0:space --key 5:esc --frames 4-9", dir.path).status, 5);
  EXPECT_TRUE(fs::exists(dir.path / "frame-000004.png"));
  EXPECT_FALSE(fs::exists(dir.path / "frame-000006.png"));
  // The frame that reads Esc is the cleared page.
  auto gray = read_png(dir.path / "frame-000005.png", PNG_FORMAT_GRAY);
  ASSERT_TRUE(gray);
  // Every pixel is black.
  EXPECT_EQ(std::count(gray->begin(), gray->end(), 0), page_pixels);
  // --until is a bound: an Esc before it, with no frame of --frames missed,
  // ends the run as the program ends it.
  for (const std::string args :
       {"--frames 4-5", "--until 10", "--until 10 --trace t.csv",
        "--frames 2-4 --until 10 --gif g.gif", "--until 10 --video v.webm --video-height 350"}) {
    TempDir dir;
    const Result r = run_recorder("--key 0:space --key 5:esc " + args, dir.path);
    EXPECT_EQ(r.status, 0) << args << " said: " << r.err;
    // An ordinary end is silent: no note about the Esc on standard error.
    EXPECT_EQ(r.err, "") << args;
  }
}

// The images of a GIF with their delays; nothing if it does not read whole.
std::optional<std::vector<int>> gif_delays(const fs::path& path) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) return {};
  std::optional<std::vector<int>> delays;
  // DGifSlurp reads the file up to its trailer, so a GIF that was cut off leaves `delays` unset,
  // which differs from an empty list.
  if (DGifSlurp(gif) == GIF_OK && gif->SWidth == page_width && gif->SHeight == page_height) {
    delays.emplace();
    for (int i = 0; i < gif->ImageCount; ++i) {
      GraphicsControlBlock gcb{};
      // An image without a graphics control block adds nothing, so a test that compares the size
      // with the frame count also checks that each image has a delay.
      if (DGifSavedExtensionToGCB(gif, i, &gcb) == GIF_OK) delays->push_back(gcb.DelayTime);
    }
  }
  DGifCloseFile(gif, &error);
  return delays;
}

TEST(RecordRun, GifHoldsEveryFrameAtTheAnimationsPace) {
  TempDir dir;
  ASSERT_EQ(run_recorder("--until 40 --gif a.gif", dir.path).status, 0);
  auto delays = gif_delays(dir.path / "a.gif");
  ASSERT_TRUE(delays);
  EXPECT_EQ(delays->size(), 40u);
  int total = 0;
  for (int delay : *delays) total += delay;
  // GIF delays are hundredths of a second. With noon at tick 786520, a second has about 18.2
  // ticks, so 40 frames last about 219.7 hundredths, rounded to 220.
  EXPECT_EQ(total, std::lround(40 * 100 / ticks_per_second));
  // One tick is about 5.49 hundredths. The frame ends round to 5, 11, 16 and 22, which gives
  // delays of 5, 6, 5, 6, and the rounding error does not add up over the run.
  EXPECT_EQ(std::vector<int>(delays->begin(), delays->begin() + 4), (std::vector<int>{5, 6, 5, 6}));
}

// Starts the recorder in `dir` with stderr to dir/stderr.txt.
pid_t start_recorder(const std::vector<std::string>& args, const fs::path& dir) {
  // Forks and executes without a shell, so the returned pid is the recorder itself and signals
  // sent to it reach it directly.
  const pid_t pid = fork();
  if (pid == 0) {
    // The child leaves through _exit on failure, so it does not run the exit handlers or flush the
    // buffers it shares with the test program.
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(err, 2);
    std::vector<char*> argv{const_cast<char*>(RECORDER_PATH)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    execv(RECORDER_PATH, argv.data());
    // Reached only when execv failed.
    _exit(127);
  }
  return pid;
}

// The recorder's exit status, or minus the number of the signal that ended it.
int wait_status(pid_t pid) {
  int raw = 0;
  waitpid(pid, &raw, 0);
  // An exit with 0 gives 0, an end by SIGTERM gives -15; -1000 is neither and matches no
  // expectation.
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? -WTERMSIG(raw) : -1000;
}

void wait_for_file(const fs::path& path) {
  // Gives up quietly after 3000 waits of 10 ms, about 30 seconds; the checks that follow then show
  // what is missing.
  for (int i = 0; i < 3000 && !fs::exists(path); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Long enough that the recorder is still at work when the signal comes. The pictures go to the
// current folder, next to c.gif and c.csv.
const std::vector<std::string> long_run = {"--frames", "1-100000", "--gif",
                                           "c.gif",    "--trace",  "c.csv"};

// No temporary file is left: every name is an output or stderr.txt.
void expect_no_temporary_files(const fs::path& dir) {
  for (const std::string& name : entries(dir)) {
    EXPECT_FALSE(name.starts_with(".")) << name;
  }
}

TEST(RecordSignals, AStopSignalEndsTheFrameAndCompletesEveryOutput) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    TempDir dir;
    const pid_t pid = start_recorder(long_run, dir.path);
    // Once picture 20 exists, at least 20 frames are done, which is what the lower bound on n
    // relies on.
    wait_for_file(dir.path / "frame-000020.png");
    kill(pid, signal);
    // The recorder finishes its outputs and then still ends by the signal itself, so its parent
    // sees a signal and not an ordinary exit status.
    EXPECT_EQ(wait_status(pid), -signal) << "ended by the signal " << signal;
    const std::string err = read_file(dir.path / "stderr.txt");
    unsigned long long n = 0, m = 0;
    ASSERT_EQ(std::sscanf(err.c_str(),
                          "flackershow-record: interrupted at frame %llu: outputs hold "
                          "frames 1 to %llu",
                          &n, &m),
              2)
        << err;
    EXPECT_EQ(n, m);
    EXPECT_GE(n, 20u);
    // Whole rows, one per frame.
    const std::string trace = read_file(dir.path / "c.csv");
    EXPECT_TRUE(trace.ends_with("\n"));
    // One line for the header and one for each frame.
    EXPECT_EQ(static_cast<unsigned long long>(std::count(trace.begin(), trace.end(), '\n')), n + 1);
    // The GIF reads to its trailer, with every frame.
    auto delays = gif_delays(dir.path / "c.gif");
    ASSERT_TRUE(delays) << signal;
    EXPECT_EQ(delays->size(), n);
    // Every picture up to frame n, each whole, and none after.
    EXPECT_EQ(entries(dir.path).size(), n + 3);
    char last[32];
    std::snprintf(last, sizeof last, "frame-%06llu.png", n);
    EXPECT_TRUE(read_png(dir.path / last, PNG_FORMAT_GRAY)) << last;
    expect_no_temporary_files(dir.path);
  }
}

TEST(RecordSignals, ASecondSignalEndsAtOnceAndRemovesUnfinishedFiles) {
  TempDir dir;
  const pid_t pid = start_recorder(long_run, dir.path);
  wait_for_file(dir.path / "frame-000020.png");
  // Both come while it is stopped, so the second arrives before the frame ends.
  kill(pid, SIGSTOP);
  int raw = 0;
  // WUNTRACED makes waitpid return for a stop as well as for an end. Without this wait the signals
  // below could arrive while the recorder still runs, one frame apart.
  if (waitpid(pid, &raw, WUNTRACED) != pid || !WIFSTOPPED(raw)) {
    // A stuck recorder is killed and reaped first, because FAIL leaves the test at once.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    FAIL() << "the recorder did not stop";
  }
  // Signals sent to a stopped process stay pending, so both are waiting when SIGCONT lets it go
  // on.
  kill(pid, SIGTERM);
  kill(pid, SIGINT);
  kill(pid, SIGCONT);
  EXPECT_EQ(wait_status(pid), -SIGINT);  // the first delivered: the lower number
  EXPECT_NE(read_file(dir.path / "stderr.txt").find("stopped at once"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir.path / "c.gif"));
  EXPECT_FALSE(fs::exists(dir.path / "c.csv"));
  expect_no_temporary_files(dir.path);
  // Pictures finished before the signals stay, and each of them must read whole.
  for (const std::string& name : entries(dir.path)) {
    if (name.starts_with("frame-")) {
      EXPECT_TRUE(read_png(dir.path / name, PNG_FORMAT_GRAY)) << name;
    }
  }
}

// An output that cannot be written: status 4, the system's reason, and no
// file left that this run did not complete; a file it was to replace stays.
TEST(RecordFailures, AFailedOutputLeavesNoPartialFile) {
  // `limit` is put on the shell's line before the recorder, so it binds the recorder but not the
  // setup.
  struct Case {
    std::string setup, limit, args, says;
    std::set<std::string> left;  // besides what setup made
  };
  // A file size limit stands in for a full disk (SIGXFSZ ignored, so a write
  // fails with EFBIG).
  const std::string kb64 = "trap '' XFSZ; ulimit -f 64;", kb1 = "trap '' XFSZ; ulimit -f 1;";
  // Outputs completed before the failure stay: t.txt is left when the GIF fails later. With --out
  // pics/a not even the folder pics may remain, while the missing folder of a trace is not created
  // at all.
  const Case cases[] = {
      {"",
       kb64,
       "--until 5000 --trace t.csv",
       "cannot write the trace to t.csv: File too large",
       {}},
      {"",
       kb64,
       "--until 5000 --gif g.gif --trace t.csv",
       "cannot write the GIF g.gif: File too large",
       {}},
      {"",
       kb1,
       "--until 3 --title t.txt",
       "cannot write the title page to t.txt: File too large",
       {}},
      {"", kb1, "--frames 1-3 --out pics/a", "cannot write pics/a/frame-000001.png", {}},
      {"",
       "",
       "--until 3 --trace none/t.csv",
       "cannot write the trace to none/t.csv: No such file or directory",
       {}},
      {"",
       "",
       "--until 3 --trace /dev/full",
       "cannot write the trace to /dev/full: No space left",
       {}},
      {"",
       "",
       "--until 3 --gif /proc/g.gif --title t.txt",
       "cannot write the GIF /proc/g.gif: ",
       {}},
      {"",
       kb64,
       "--until 5000 --gif g.gif --title t.txt",
       "cannot write the GIF g.gif: File too large",
       {"t.txt"}},
      {"echo old >t.csv;",
       kb64,
       "--until 5000 --trace t.csv",
       "cannot write the trace to t.csv: File too large",
       {}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    if (!c.setup.empty()) {
      ASSERT_EQ(std::system(("cd " + dir.path.string() + " && " + c.setup + " true").c_str()), 0);
    }
    auto expected = entries(dir.path);
    expected.insert(c.left.begin(), c.left.end());
    // Matters for the case that starts with an old t.csv, whose content must survive the failed
    // run; for the others the reads before and after simply agree.
    const std::string before = read_file(dir.path / "t.csv");
    Result r = run_recorder(c.args, dir.path, c.limit);
    EXPECT_EQ(r.status, 4) << c.args;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << " said: " << r.err;
    EXPECT_EQ(entries(dir.path), expected) << c.args;
    EXPECT_EQ(read_file(dir.path / "t.csv"), before) << c.args;
  }
}

TEST(RecordFailures, DevicesAndPipesAreWrittenInPlace) {
  TempDir dir;
  Result r = run_recorder("--until 3 --trace /dev/stdout", dir.path);
  EXPECT_EQ(r.status, 0) << r.err;
  // The header and three rows, with nothing else mixed into standard output.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 4);
  r = run_recorder("--until 3 --gif /dev/stdout", dir.path);
  EXPECT_EQ(r.status, 0) << r.err;
  // A GIF ends in the trailer byte 0x3B, a semicolon, so any text printed after the image would
  // show here.
  EXPECT_TRUE(r.out.starts_with("GIF89a") && r.out.ends_with(";"));
  ASSERT_EQ(mkfifo((dir.path / "fifo").c_str(), 0600), 0);
  // The reader has to be started first, in the background: opening a fifo for writing blocks until
  // someone opens it for reading.
  r = run_recorder("--until 3 --trace fifo", dir.path, "cat fifo >piped.csv &");
  EXPECT_EQ(r.status, 0) << r.err;
  // cat may still be copying after the recorder has exited, so its file gets up to a second to
  // fill.
  for (int i = 0; i < 100 && read_lines(dir.path / "piped.csv").size() < 4; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(read_lines(dir.path / "piped.csv").size(), 4u);
  // A link to a file: the file gets the output and the link stays.
  ASSERT_EQ(std::system(("cd " + dir.path.string() + " && ln -s real.csv link.csv").c_str()), 0);
  // real.csv does not exist yet, so the link dangles and the run has to create the file it points
  // to.
  EXPECT_EQ(run_recorder("--until 3 --trace link.csv", dir.path).status, 0);
  EXPECT_TRUE(fs::is_symlink(dir.path / "link.csv"));
  EXPECT_EQ(read_lines(dir.path / "real.csv").size(), 4u);
}

// With the standard streams closed, messages go nowhere and no output gets
// them.
TEST(RecordFailures, ClosedStandardStreamsNeverReceiveAnOutput) {
  // With a standard stream closed, the next file opened gets its number, as the system hands out
  // the lowest free one. Messages meant for standard error could then land in the trace or the
  // title file.
  for (const std::string redirect : {"2>&-", "0<&- 1>&- 2>&-"}) {
    TempDir dir;
    Result r = run_recorder("--key 0:space --key 5:esc --until 10 --trace t.csv --title x.txt",
                            dir.path, "", redirect);
    EXPECT_EQ(r.status, 0) << redirect;
    const auto lines = read_lines(dir.path / "t.csv");
    // The header and the rows of frames 1 to 5, the Esc being read in frame 5; a stray message
    // would add a line or break the numbering checked below.
    ASSERT_EQ(lines.size(), 6u) << redirect;
    for (std::size_t i = 1; i < lines.size(); ++i) {
      EXPECT_TRUE(lines[i].starts_with(std::to_string(i) + ",")) << lines[i];
    }
    EXPECT_EQ(read_lines(dir.path / "x.txt").size(), 25u);
  }
}

// The plan before the run takes each frame for one tick; when a candle goes
// out the program waits a second with no key read, and 32 keys typed then
// after an Esc push it out. The run notices, stops and leaves nothing.
TEST(RecordRun, AnEscLostWhileACandleGoesOutIsFoundDuringTheRun) {
  // The ticks of two key polls with a pause between them.
  struct FindPause : Watcher {
    explicit FindPause(const HeadlessHost& host) : host(host) {}
    void key_polled(const Machine&, const Animation&) override {
      // Polls normally come one tick apart, so a larger gap is the pause. The throw comes before
      // `last` is updated: if the polls were at 100 and then 119, `last` stays 100, the tick
      // before the pause.
      if (last && host.elapsed() > *last + 1) throw testing::StopRun{};
      last = host.elapsed();
    }
    // Only a reference, so the run that owns the host must outlive the watcher.
    const HeadlessHost& host;
    std::optional<std::uint64_t> last;
  };
  testing::HeadlessRun run;
  FindPause watcher(run.host);
  ASSERT_EQ(run.run(watcher), testing::RunEnd::stopped);
  // Zero stands for no poll seen, which the next check refuses.
  const std::uint64_t before_pause = watcher.last.value_or(0);
  ASSERT_GT(before_pause, 0u);
  TempDir dir;
  // With the last poll at tick 100 this types the Esc at 102 and 32 keys at 103. The plan,
  // counting a poll each tick, sees the Esc read in time and lets the run start; in the real run
  // no key is read in between, and the 33 keys overflow the queue.
  const std::string esc = std::to_string(before_pause + 2) + ":esc";
  Result r =
      run_recorder("--key 0:space --key " + esc +
                       many_keys(32, std::to_string(before_pause + 3) + ":a") + " --trace t.csv",
                   dir.path);
  // The same status as a usage error found before the run, though this one turns up in the middle
  // of it.
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("pushed out of the 32-key queue while a candle goes out"), std::string::npos)
      << r.err;
  EXPECT_TRUE(entries(dir.path).empty());
}

}  // namespace
}  // namespace flackershow
