// The text screen, the key poll, the clock and the pause, and how a run ends.
#include "services/console.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "entry/run.h"
#include "services/numeric.h"
#include "test_support.h"

namespace flackershow {
namespace {

using testing::error_code;
using testing::TextFixture;

// A text screen filled with '#' in attribute 0x1F, so every cell written shows.
struct Text : ::testing::Test {
  // The attribute differs from the 7 that printing writes, so a cell rewritten with the same
  // character would still be noticed.
  Text() { f.state().text.fill(TextCell{'#', 0x1F}); }
  std::pair<int, int> cursor() { return {f.state().cursor_row, f.state().cursor_column}; }
  const TextCell& cell(int row, int column) {
    // Rows and columns count from 1 while the array runs row by row from 0: cell(25, 1) is index
    // 24 * 80 + 0 = 1920. The arguments are not checked, so a test must pass 1..25 and 1..80.
    return f.state().text[(row - 1) * text_columns + column - 1];
  }
  TextFixture f;
};

TEST_F(Text, TabToWritesSpacesUpToTheColumn) {
  f.console().locate(1, 1);
  // The cursor stops on column 33 without writing it: columns 1 to 32 become spaces and the other
  // 48 cells keep their '#'.
  f.console().tab_to(33);
  EXPECT_EQ(f.row(1), std::string(32, ' ') + std::string(48, '#'));
  EXPECT_EQ(cell(1, 32), (TextCell{' ', 7}));
  EXPECT_EQ(cursor(), (std::pair{1, 33}));
}

TEST_F(Text, TabToLeftOfTheCursorEndsTheLineFirst) {
  f.console().locate(3, 10);
  // Column 5 lies behind the cursor, so the tab moves down to row 4 and writes its four spaces
  // there. The row it leaves gets no spaces, not even from column 10 to its end.
  f.console().tab_to(5);
  EXPECT_EQ(f.row(3), std::string(80, '#'));
  EXPECT_EQ(f.row(4), std::string(4, ' ') + std::string(76, '#'));
  EXPECT_EQ(cursor(), (std::pair{4, 5}));
}

TEST_F(Text, TabToWrapsTheColumn) {
  struct Case {
    int n, column;
  };
  // Up to 256 the column is (n - 1) mod 80 + 1, so 160 gives 80 and not 0, and 256 gives 16. Plain
  // wrapping would take 257 to column 17, but it gives 1, as do 100000, the largest int, zero and
  // the negative numbers. The two extreme ints also show that reducing the number must not
  // overflow.
  for (Case c :
       {Case{1, 1}, Case{0, 1}, Case{-5, 1}, Case{80, 80}, Case{81, 1}, Case{85, 5}, Case{160, 80},
        Case{256, 16}, Case{257, 1}, Case{100000, 1}, Case{std::numeric_limits<int>::min(), 1},
        Case{std::numeric_limits<int>::max(), 1}}) {
    SCOPED_TRACE(c.n);
    // Starting each case in column 1 means no target is left of the cursor, so the tab stays on
    // row 5 and row 6 keeps its '#'. Row 5 is not refilled between cases, which is why only the
    // cells left of the target are compared.
    f.console().locate(5, 1);
    f.console().tab_to(c.n);
    EXPECT_EQ(cursor(), (std::pair{5, c.column}));
    EXPECT_EQ(f.row(5).substr(0, c.column - 1), std::string(c.column - 1, ' '));
    EXPECT_EQ(f.row(6), std::string(80, '#'));
  }
}

TEST_F(Text, LocateOutOfRangeIsErrorFive) {
  struct Case {
    int row, column, error;
  };
  // The valid positions come last, so the cursor check after the loop sees the position set by the
  // final one, (25, 80). The corners 1,1 and 25,80 are the limits that still pass.
  for (Case c : {Case{0, 1, 5}, Case{26, 1, 5}, Case{1, 0, 5}, Case{1, 81, 5}, Case{-1, -1, 5},
                 Case{1, 1, 0}, Case{25, 80, 0}}) {
    SCOPED_TRACE(::testing::Message() << c.row << "," << c.column);
    EXPECT_EQ(error_code([&] { f.console().locate(c.row, c.column); }), c.error);
  }
  EXPECT_EQ(cursor(), (std::pair{25, 80}));
}

struct PrintCase {
  const char* name;
  int row, column;
  std::string text;
  // Where the text lands: rows and columns of its first byte of each piece.
  std::vector<std::tuple<int, int, std::size_t>> pieces;  // row, column, length
  std::pair<int, int> cursor;
};

// The alphabet repeats every 26 letters, which does not divide 80, so neighbouring rows of a long
// text differ and a piece that lands shifted or on the wrong row shows up.
std::string letters(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

TEST_F(Text, PrintLine) {
  // At column 75 six cells remain. Ten letters do not fit there but fit a row, so they move down
  // whole; a hundred fit no row, so they are split where they stand as 6 + 80 + 14. A full row
  // leaves the cursor two rows down, because writing column 80 already moves it to the next row
  // and the end of the line moves it again. The text with control bytes passes its length, since
  // it contains a zero byte.
  const PrintCase cases[] = {
      {"fits", 3, 5, "hello", {{3, 5, 5}}, {4, 1}},
      {"moved whole to the next row", 1, 75, letters(10), {{2, 1, 10}}, {3, 1}},
      {"longer than a row starts at the cursor",
       1,
       75,
       letters(100),
       {{1, 75, 6}, {2, 1, 80}, {3, 1, 14}},
       {4, 1}},
      {"56 bytes on row 24", 24, 13, letters(56), {{24, 13, 56}}, {25, 1}},
      {"a full row", 10, 1, letters(80), {{10, 1, 80}}, {12, 1}},
      {"empty", 7, 20, "", {}, {8, 1}},
      {"bytes have no control meaning", 2, 1, std::string("a\r\n\t\b\0z", 7), {{2, 1, 7}}, {3, 1}},
  };
  for (const PrintCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs its own clean screen, because the comparison below covers all cells and
    // would otherwise see text of the case before.
    f.state().text.fill(TextCell{'#', 0x1F});
    f.console().locate(c.row, c.column);
    f.console().print_line(c.text);
    TextScreen expected;
    expected.fill(TextCell{'#', 0x1F});
    std::size_t at = 0;
    for (auto [row, column, length] : c.pieces) {
      for (std::size_t i = 0; i < length; ++i) {
        expected[(row - 1) * text_columns + column - 1 + i] =
            TextCell{static_cast<std::uint8_t>(c.text[at++]), 7};
      }
    }
    // Guards the table itself: the pieces must use up the text exactly, or the expected screen
    // would lack some of it.
    ASSERT_EQ(at, c.text.size());
    EXPECT_EQ(f.state().text, expected);
    EXPECT_EQ(cursor(), c.cursor);
  }
}

TEST_F(Text, PrintingOnTheLastRowScrolls) {
  for (int i = 0; i < text_rows * text_columns; ++i) {
    // Gives each row its own letter, 'A' for row 1 to 'Y' for row 25, so the checks can tell which
    // row moved where. Only the characters change; the attributes stay 0x1F, so the 7 in row 25
    // after the scroll shows that the row is new.
    f.state().text[i].character = static_cast<std::uint8_t>('A' + i / text_columns);
  }
  f.console().locate(25, 1);
  f.console().print_line("hi");
  EXPECT_EQ(f.row(1), std::string(80, 'B'));
  EXPECT_EQ(f.row(23), std::string(80, 'X'));
  EXPECT_EQ(f.row(24), "hi" + std::string(78, 'Y'));
  EXPECT_EQ(f.row(25), std::string(80, ' '));
  EXPECT_EQ(cell(25, 1), (TextCell{' ', 7}));
  EXPECT_EQ(cursor(), (std::pair{25, 1}));
}

TEST_F(Text, TextLongerThanTheTextSpaceIsErrorFourteen) {
  // 32767 bytes is the longest text accepted; one more is an error.
  EXPECT_EQ(error_code([&] { f.console().print_line(std::string(32768, 'x')); }), 14);
  EXPECT_EQ(error_code([&] { f.console().print_line(std::string(32767, 'x')); }), 0);
}

// Keys typed before the first poll.
std::vector<ScriptedKey> typed(std::vector<KeyPress> keys) {
  std::vector<ScriptedKey> script;
  for (KeyPress k : keys) script.push_back({0, k});
  return script;
}

TEST(Keys, PollGivesZeroOneOrTwoBytes) {
  struct Case {
    KeyPress key;
    KeyText text;
  };
  // A character of 0 gives two bytes, 0 and the scan code. 224 is taken as the same kind of prefix
  // only when the scan code is not 0: {224, 72} becomes {0, 72}, while {224, 0} is the ordinary
  // character 224. 0xE1 is no prefix, whatever its scan code. Other keys give their character
  // alone.
  const Case cases[] = {
      {{'a', 0x1E}, {1, {'a', 0}}}, {{'A', 0x1E}, {1, {'A', 0}}},   {{32, 0x39}, {1, {32, 0}}},
      {{27, 0x01}, {1, {27, 0}}},   {{13, 0x1C}, {1, {13, 0}}},     {{0, 59}, {2, {0, 59}}},
      {{0, 133}, {2, {0, 133}}},    {{224, 72}, {2, {0, 72}}},      {{224, 83}, {2, {0, 83}}},
      {{224, 0}, {1, {224, 0}}},    {{0xE1, 0x48}, {1, {0xE1, 0}}},
  };
  std::vector<KeyPress> keys;
  for (const Case& c : cases) keys.push_back(c.key);
  // All keys go into one fixture, so the polls also have to return them in the order typed.
  TextFixture f(typed(keys));
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.key.character) << "," << int(c.key.scan));
    EXPECT_EQ(f.console().poll_key(), c.text);
  }
  EXPECT_EQ(f.console().poll_key(), KeyText{});
  EXPECT_TRUE(f.console().poll_key().empty());
}

TEST(Keys, AFloodKeepsTheNewestInOrder) {
  constexpr int flood = 10000;
  std::vector<KeyPress> keys;
  for (int i = 0; i < flood; ++i) {
    // Characters stay within 1..200, clear of the values 0 and 224 that can make a key give two
    // bytes, so each poll here returns one byte.
    keys.push_back(
        {static_cast<std::uint8_t>(1 + i % 200), static_cast<std::uint8_t>(1 + i / 200)});
  }
  TextFixture f(typed(keys));
  // Of the 10000 keys only the last key_queue_capacity survive, so the first poll must return the
  // key with index 10000 - key_queue_capacity: a full queue gives up its oldest key, not the one
  // arriving.
  for (int i = flood - static_cast<int>(key_queue_capacity); i < flood; ++i) {
    EXPECT_TRUE(f.console().poll_key().is(static_cast<std::uint8_t>(1 + i % 200))) << i;
    EXPECT_LT(f.console().queued_keys(), key_queue_capacity);
  }
  EXPECT_TRUE(f.console().poll_key().empty());
}

TEST(Keys, WaitForKeyWaitsWithoutTakingIt) {
  TextFixture f(std::vector<ScriptedKey>{{5, {'x', 0x2D}}});
  f.console().wait_for_key();
  EXPECT_EQ(f.host.elapsed(), 5u);
  EXPECT_TRUE(f.console().poll_key().is('x'));
  // The scripted key has been taken by the poll, so nothing is left to wait for; the headless host
  // throws instead of blocking the test.
  EXPECT_THROW(f.console().wait_for_key(), ScriptExhausted);
}

// A headless host that keeps a copy of the text it was last shown, and gives
// up instead of letting a pause run on forever.
class TestHost final : public Host {
 public:
  // The default limit of two days leaves room for the longest valid pause, one day, and still
  // stops a loop that misses its end.
  TestHost(std::uint32_t start_tick, std::vector<ScriptedKey> keys = {},
           std::uint64_t limit = 2 * std::uint64_t{ticks_per_day})
      : inner(start_tick, std::move(keys)), limit_(limit) {}
  void show_text(const TextScreen& text) override {
    inner.show_text(text);
    shown_text = text;
  }
  void show_page(const Page& page) override {
    inner.show_page(page);
    // An empty shown_text means that a page is on show, so a run that ends without going back to
    // text leaves text_at_restore empty.
    shown_text.reset();
  }
  std::optional<KeyPress> next_key() override { return inner.next_key(); }
  std::uint32_t ticks() override { return inner.ticks(); }
  void wait_tick(std::uint32_t seen) override {
    if (inner.elapsed() >= limit_) throw std::runtime_error("the pause does not end");
    inner.wait_tick(seen);
  }
  void wait_key() override { inner.wait_key(); }
  void restore() override {
    inner.restore();
    text_at_restore = shown_text;
  }

  HeadlessHost inner;
  std::optional<TextScreen> shown_text;
  std::optional<TextScreen> text_at_restore;

 private:
  std::uint64_t limit_;
};

struct Clock {
  explicit Clock(std::uint32_t start_tick = tick_of_day(12 * 3600.0),
                 std::vector<ScriptedKey> keys = {})
      : host(start_tick, std::move(keys)), machine(std::make_unique<Machine>(host)) {
    machine->console.start_program();
  }
  // Ticks a pause of `seconds` lasts.
  std::uint64_t pause(double seconds) {
    // Measured in elapsed ticks and not by the time of day, which starts again from 0 at midnight.
    const std::uint64_t before = host.inner.elapsed();
    machine->console.pause_seconds(seconds);
    return host.inner.elapsed() - before;
  }
  // Must be declared before machine: members are initialised in this order and destroyed in
  // reverse, and the machine is built on a reference to the host.
  TestHost host;
  std::unique_ptr<Machine> machine;
};

TEST(Pause, CountsWholeTicks) {
  constexpr double rate = ticks_per_second;
  struct Case {
    double seconds;
    std::uint64_t ticks;
  };
  // There are about 18.2 ticks in a second: 0.02 s is 0.36 ticks and rounds to 0, 0.03 s is 0.55
  // and rounds to 1, 60 s is 1092.4 and gives 1092. The cases divided by the rate are exact
  // halves, which go to the even neighbour: 0.5 to 0, but both 1.5 and 2.5 to 2.
  for (Case c : {Case{0, 0}, Case{0.02, 0}, Case{0.03f, 1}, Case{1, 18}, Case{0.5, 9},
                 Case{0.5 / rate, 0}, Case{1.5 / rate, 2}, Case{2.5 / rate, 2}, Case{60, 1092}}) {
    SCOPED_TRACE(c.seconds);
    Clock clock;
    EXPECT_EQ(clock.pause(c.seconds), c.ticks);
  }
}

TEST(Pause, AWholeDay) {
  Clock clock(tick_of_day(12 * 3600.0));
  // After a whole day the tick of the day is back at its starting value, so a pause that only
  // waited for a target reading would end at once. It has to count the ticks that pass.
  EXPECT_EQ(clock.pause(86400), ticks_per_day);
  Clock from_midnight(0);
  EXPECT_EQ(from_midnight.pause(86399.99), ticks_per_day);  // 1573039.8 ticks, rounded
}

TEST(Pause, OutOfRangeIsErrorFive) {
  Clock clock;
  // -1e-9 would round to 0 ticks and is still refused, so the range check applies to the seconds
  // before they are rounded. NaN and infinity give error 5 here too, not the overflow error 6.
  for (double s : {-1.0, -1e-9, 86400.5, 1e300, std::numeric_limits<double>::quiet_NaN(),
                   std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(error_code([&] { clock.pause(s); }), 5) << s;
  }
  // A refused pause must fail before it waits for a single tick.
  EXPECT_EQ(clock.host.inner.elapsed(), 0u);
}

TEST(Pause, CountsTicksAcrossMidnight) {
  Clock clock(ticks_per_day - 2);
  // Two ticks take the clock from ticks_per_day - 2 to 0 and the remaining 16 take it to tick 16.
  EXPECT_EQ(clock.pause(1), 18u);
  EXPECT_EQ(clock.host.inner.tick(), 16u);
}

TEST(Pause, KeysTypedMeanwhileStayQueued) {
  Clock clock(tick_of_day(12 * 3600.0), {{1, {'a', 0x1E}}, {2, {0, 59}}, {2, {'c', 0x2E}}});
  Console& console = clock.machine->console;
  // 0.2 s is 3.6 ticks, rounded to 4, so the keys due at ticks 1 and 2 all arrive during the
  // pause. The two due at the same tick keep their order in the script.
  EXPECT_EQ(clock.pause(0.2), 4u);  // the keys do not end it
  EXPECT_TRUE(console.poll_key().is('a'));
  EXPECT_EQ(console.poll_key(), (KeyText{2, {0, 59}}));
  EXPECT_TRUE(console.poll_key().is('c'));
  EXPECT_TRUE(console.poll_key().empty());
}

TEST(ClockSeconds, WholeTicksSinceMidnight) {
  Clock clock(ticks_per_day - 1);
  Console& console = clock.machine->console;
  const double before = console.clock_seconds();
  // The factor is the length of a tick in seconds. The comparison is exact, so the clock must be
  // the whole tick number times this factor, with no fraction of a tick added.
  EXPECT_EQ(before, (ticks_per_day - 1) * 0.05492549321979919);
  EXPECT_EQ(console.clock_seconds(), before);  // changes only at a tick
  // One tick, which carries the clock from the last tick of the day to 0.
  clock.pause(0.03f);
  const double after = console.clock_seconds();
  EXPECT_EQ(after, 0.0);
  EXPECT_LT(after, before);
  clock.pause(1);
  EXPECT_EQ(console.clock_seconds(), 18 * 0.05492549321979919);
}

TEST(End, FromGraphicsLeavesTheTextScreenBlank) {
  TextFixture f;
  // Text is printed before the switch to graphics so that the blank screen below proves the old
  // text does not come back.
  f.console().print_line("title");
  f.screen().select_mode(9);
  f.screen().plot(1, 1);
  try {
    f.console().end_program();
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status, 0);
  }
  EXPECT_TRUE(std::all_of(f.state().text.begin(), f.state().text.end(), [](const TextCell& c) {
    return c == TextCell{' ', 7};
  }));
  EXPECT_TRUE(f.state().cursor_visible);
  // Compares addresses: what the host shows last must be the machine's own text screen, so the
  // final state is really on display.
  EXPECT_EQ(f.host.shown_text(), &f.state().text);
}

TEST(End, FromTheTextScreenKeepsIt) {
  TextFixture f;
  EXPECT_FALSE(f.state().cursor_visible);
  f.console().print_line("title");
  EXPECT_THROW(f.console().end_program(), ProgramEnd);
  EXPECT_EQ(f.row(1), "title" + std::string(75, ' '));
  EXPECT_TRUE(f.state().cursor_visible);
  EXPECT_EQ(f.host.shown_text(), &f.state().text);
}

// The characters of a text screen, row by row; every attribute must be 7.
std::vector<std::string> rows_of(const TextScreen& text) {
  std::vector<std::string> rows(text_rows);
  for (int i = 0; i < text_rows * text_columns; ++i) {
    rows[i / text_columns] += static_cast<char>(text[i].character);
    EXPECT_EQ(text[i].attribute, 7) << i;
  }
  return rows;
}

// What run_guarded wrote to its report file.
std::string read_all(std::FILE* file) {
  // A stream that has been written must be repositioned before it is read, and reading has to
  // start at the first byte.
  std::rewind(file);
  std::string s;
  for (int c; (c = std::fgetc(file)) != EOF;) s += static_cast<char>(c);
  return s;
}

TEST(Run, EndProgramGivesStatusZero) {
  TestHost host(0);
  std::FILE* report = std::tmpfile();
  ASSERT_NE(report, nullptr);
  // end_program leaves the body by throwing ProgramEnd; run_guarded turns that into the status and
  // writes nothing to the report.
  const int status = run_guarded(host, report, [](Machine& m) {
    m.console.start_program();
    m.screen.select_mode(9);
    m.console.end_program();
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(read_all(report), "");
  EXPECT_TRUE(host.inner.restored());
  ASSERT_TRUE(host.text_at_restore.has_value());
  EXPECT_EQ(rows_of(*host.text_at_restore),
            std::vector<std::string>(text_rows, std::string(text_columns, ' ')));
  std::fclose(report);
}

TEST(Run, ErrorsGiveStatusOneAndTheirReport) {
  struct Case {
    int number;
    bool graphics;
    int cursor_row;
    std::function<void(Machine&)> fail;
  };
  const Case cases[] = {
      {5, false, 10, [](Machine& m) { m.console.locate(26, 1); }},
      {5, false, 25, [](Machine& m) { m.console.locate(0, 0); }},
      {6, true, 10, [](Machine& m) { m.screen.plot(40000, 0); }},
      {11, false, 10, [](Machine& m) { real_divide(m.state, 1, 0); }},
      {14, false, 10, [](Machine& m) { m.console.print_line(std::string(40000, 'x')); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "error " << c.number << ", cursor on row " << c.cursor_row);
    TestHost host(0);
    std::FILE* report = std::tmpfile();
    ASSERT_NE(report, nullptr);
    std::uint64_t position = 0;
    const int status = run_guarded(host, report, [&](Machine& m) {
      m.console.start_program();
      m.console.locate(c.cursor_row, 5);
      if (c.graphics) m.screen.select_mode(9);
      m.screen.set_ink(3);  // some operations before the failing one
      m.console.clock_seconds();
      // Read just before the failing call, which does not return here. The 1 counts the failing
      // operation itself, so the report must name that operation and not the last one that
      // succeeded.
      position = m.state.operations + 1;
      c.fail(m);
    });
    const std::string line =
        "Error " + std::to_string(c.number) + " at pgm-ctr: " + std::to_string(position);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(read_all(report), line + "\n");
    EXPECT_TRUE(host.inner.restored());
    ASSERT_TRUE(host.text_at_restore.has_value());
    // On the text screen at the start of the row after the cursor (row 1 of a
    // freshly set text mode; from row 25 the screen scrolls), the rest blank.
    const int row = c.graphics ? 2 : std::min(c.cursor_row + 1, text_rows);
    std::vector<std::string> expected(text_rows, std::string(text_columns, ' '));
    // Overwrites as many cells as the line is long, so the row keeps its 80 columns.
    expected[row - 1].replace(0, line.size(), line);
    EXPECT_EQ(rows_of(*host.text_at_restore), expected);
    std::fclose(report);
  }
}

// What a host was asked to show, in order: 't' for the text screen, then
// 'p' with a checksum for each page.
class ShowLog final : public Host {
 public:
  explicit ShowLog(std::vector<ScriptedKey> keys)
      : inner(tick_of_day(12 * 3600.0), std::move(keys)) {}
  void show_text(const TextScreen& text) override {
    log.push_back(0);
    inner.show_text(text);
  }
  void show_page(const Page& page) override {
    std::uint64_t sum = 1469598103934665603u;
    for (std::uint8_t p : page) sum = (sum ^ p) * 1099511628211u;
    // Setting the lowest bit keeps a page's entry from ever being 0, the value that stands for the
    // text screen.
    log.push_back(sum | 1);
    inner.show_page(page);
  }
  std::optional<KeyPress> next_key() override { return inner.next_key(); }
  std::uint32_t ticks() override { return inner.ticks(); }
  void wait_tick(std::uint32_t seen) override { inner.wait_tick(seen); }
  void wait_key() override { inner.wait_key(); }
  void restore() override { inner.restore(); }

  HeadlessHost inner;
  std::vector<std::uint64_t> log;
};

// A burning start shows what a run whose Space is typed ahead shows, frame
// for frame and tick for tick, and never the title page.
TEST(Run, ABurningStartIsARunWithSpaceTypedAheadWithoutItsTitlePage) {
  const KeyPress esc{27, 1};
  // The two scripts differ only in the Space at tick 0. Esc comes at tick 400 in both and both
  // hosts start at noon, so their frames and tick counts can be compared directly.
  ShowLog typed({{0, KeyPress{' ', 57}}, {400, esc}});
  ShowLog burning({{400, esc}});
  std::FILE* report = std::tmpfile();
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(run_on_host(typed, report, Start::title), 0);
  EXPECT_EQ(run_on_host(burning, report, Start::burning), 0);
  std::fclose(report);
  // Makes sure that the comparison below covers a long run, since two empty logs would be equal as
  // well.
  ASSERT_GT(typed.log.size(), 400u);
  EXPECT_NE(burning.log.front(), 0u);
  EXPECT_EQ(typed.log, burning.log);
  EXPECT_EQ(typed.inner.elapsed(), burning.inner.elapsed());
}

}  // namespace
}  // namespace flackershow
