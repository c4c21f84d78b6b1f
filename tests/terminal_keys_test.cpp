/*
 * Feeds byte strings, as a terminal would send them, to the decoder and checks which PC key codes,
 * pairs of character and scan code, come out. Most tests are tables: expect_cases runs each row
 * through decode, which uses a decoder of its own, and compares the keys as text. The tests of
 * timing, of the synchronized-output answer and of random input drive a decoder themselves, since
 * they need its deadline, its replies or state kept across reads. Times are plain millisecond
 * numbers passed in, so nothing here sleeps.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/common/pc_keys.h"
#include "hosts/terminal/terminal_input.h"

namespace flackershow {
namespace {

using Keys = std::vector<KeyPress>;

// The span points into the characters of `s` without copying, so they must outlive its use.
std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Feeds `input` at once and lets any timeout run out.
Keys decode(std::string_view input) {
  TerminalInput decoder;
  decoder.feed(bytes_of(input), 1000);
  // Without this step a lone Esc, or a sequence cut short, would still be pending and its row
  // would see no key.
  decoder.expire(1000 + TerminalInput::escape_timeout_ms);
  Keys keys;
  while (std::optional<KeyPress> key = decoder.take()) keys.push_back(*key);
  return keys;
}

// Takes ints so that the tables can mix character literals and hex scan codes; the casts are
// needed because braces refuse narrowing.
KeyPress k(int character, int scan) {
  return {static_cast<std::uint8_t>(character), static_cast<std::uint8_t>(scan)};
}

// Keys as decimal text, so that a failed comparison is readable: k('a', 0x1E) becomes "{97,30}",
// and no keys the empty string.
std::string show(const Keys& keys) {
  std::string s;
  for (const KeyPress& key : keys) {
    s += "{" + std::to_string(key.character) + "," + std::to_string(key.scan) + "}";
  }
  return s;
}

// An empty `expected` means the input must be dropped whole. `input` is a std::string so that it
// can hold a zero byte, given with its length.
struct Case {
  std::string input;
  Keys expected;
};

void expect_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(show(decode(c.input)), show(c.expected))
        << "input: " << testing::PrintToString(std::string(c.input));
  }
}

// Shifted characters share the scan code of their key ('1' and '!' are both 0x02), and control
// bytes carry that of the key they are typed with.
TEST(TerminalKeys, SingleBytes) {
  expect_cases({
      {"a", {k('a', 0x1E)}},
      {"A", {k('A', 0x1E)}},
      {" ", {k(' ', 0x39)}},
      {"1!~", {k('1', 0x02), k('!', 0x02), k('~', 0x29)}},
      {"\r", {k(13, 0x1C)}},
      {"\n", {k(13, 0x1C)}},
      {"\x7f", {k(8, 0x0E)}},
      {"\x08", {k(8, 0x0E)}},
      {"\t", {k(9, 0x0F)}},
      {"\x01", {k(1, 0x1E)}},
      {"\x03", {k(3, 0x2E)}},
      {"\x1a", {k(26, 0x2C)}},
      {std::string("\0", 1), {k(0, 0x03)}},
      {"\x1c\x1d\x1e\x1f", {k(0x1C, 0x2B), k(0x1D, 0x1B), k(0x1E, 0x07), k(0x1F, 0x0C)}},
  });
}

// Esc with a byte right behind it is Alt and that key: character 0 and a scan code. "\x1b[" and
// "\x1bO" also begin sequences, so only the timeout in decode makes them Alt+[ and Alt+O. Some
// literals are split because a hex escape would swallow a following hex digit such as 'a' or '1'.
TEST(TerminalKeys, EscapeAndAlt) {
  expect_cases({
      {"\x1b", {k(27, 0x01)}},
      {"\x1b\x1b", {k(27, 0x01), k(27, 0x01)}},
      {"\x1b"
       "a",
       {k(0, 0x1E)}},
      {"\x1b"
       "A",
       {k(0, 0x1E)}},
      {"\x1b"
       "1",
       {k(0, 0x78)}},
      {"\x1b\r", {k(0, 0x1C)}},
      {"\x1b\x7f", {k(0, 0x0E)}},
      {"\x1b\x01", {}},  // Ctrl+Alt+A: no PC code
      {"\x1b[", {k(0, 0x1A)}},
      {"\x1bO", {k(0, 0x18)}},
  });
}

TEST(TerminalKeys, FunctionKeysInEveryForm) {
  expect_cases({
      {"\x1bOP\x1bOQ\x1bOR\x1bOS", {k(0, 0x3B), k(0, 0x3C), k(0, 0x3D), k(0, 0x3E)}},
      {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~",
       {k(0, 0x3B), k(0, 0x3C), k(0, 0x3D), k(0, 0x3E), k(0, 0x3F)}},
      {"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
       {k(0, 0x3B), k(0, 0x3C), k(0, 0x3D), k(0, 0x3E), k(0, 0x3F)}},
      {"\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
       {k(0, 0x40), k(0, 0x41), k(0, 0x42), k(0, 0x43), k(0, 0x44)}},
      {"\x1b[23~\x1b[24~", {k(0, 0x85), k(0, 0x86)}},
      {"\x1b[1;2P\x1b[1;5P\x1b[1;3P\x1b[1;7P", {k(0, 0x54), k(0, 0x5E), k(0, 0x68), k(0, 0x68)}},
      {"\x1bO2P\x1bO5Q", {k(0, 0x54), k(0, 0x5F)}},
      {"\x1b[15;2~\x1b[24;5~", {k(0, 0x58), k(0, 0x8A)}},
  });
}

// Character 0xE0 marks these keys, but with Alt it becomes 0: Up is (0xE0, 0x48), Alt+Up (0,
// 0x98).
TEST(TerminalKeys, CursorAndEditingKeys) {
  expect_cases({
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {k(0xE0, 0x48), k(0xE0, 0x50), k(0xE0, 0x4D), k(0xE0, 0x4B)}},
      {"\x1bOA\x1bOD", {k(0xE0, 0x48), k(0xE0, 0x4B)}},
      {"\x1b[1;2A\x1b[1;5A\x1b[1;3A", {k(0xE0, 0x48), k(0xE0, 0x8D), k(0, 0x98)}},
      {"\x1b[H\x1b[1~\x1b[7~\x1bOH", {k(0xE0, 0x47), k(0xE0, 0x47), k(0xE0, 0x47), k(0xE0, 0x47)}},
      {"\x1b[F\x1b[4~\x1b[8~\x1bOF", {k(0xE0, 0x4F), k(0xE0, 0x4F), k(0xE0, 0x4F), k(0xE0, 0x4F)}},
      {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
       {k(0xE0, 0x52), k(0xE0, 0x53), k(0xE0, 0x49), k(0xE0, 0x51)}},
      {"\x1b[3;5~\x1b[5;3~", {k(0xE0, 0x93), k(0, 0x99)}},
      {"\x1b[Z", {k(0, 0x0F)}},
      {"\x1bOM", {k(13, 0x1C)}},
  });
}

// xterm's modifier parameters 2 to 8 in each form that takes them: the PC
// reports Alt over Ctrl over Shift (Shift leaves Up and Del as they are).
TEST(TerminalKeys, ModifiersInEveryForm) {
  const KeyPress up = k(0xE0, 0x48), ctrl_up = k(0xE0, 0x8D), alt_up = k(0, 0x98);
  const KeyPress del = k(0xE0, 0x53), ctrl_del = k(0xE0, 0x93), alt_del = k(0, 0xA3);
  // Entry i belongs to parameter i + 2. The parameter less 1 is a mask of Shift 1, Alt 2 and Ctrl
  // 4: 6 gives 5, Ctrl and Shift, hence ctrl_up; 7 gives 6, Alt and Ctrl, hence alt_up.
  const Keys up_by_parameter = {up, alt_up, alt_up, ctrl_up, ctrl_up, alt_up, alt_up};
  const Keys del_by_parameter = {del, alt_del, alt_del, ctrl_del, ctrl_del, alt_del, alt_del};
  expect_cases({
      {"\x1b[1;2A\x1b[1;3A\x1b[1;4A\x1b[1;5A\x1b[1;6A\x1b[1;7A\x1b[1;8A", up_by_parameter},
      {"\x1bO2A\x1bO3A\x1bO4A\x1bO5A\x1bO6A\x1bO7A\x1bO8A", up_by_parameter},
      {"\x1b[3;2~\x1b[3;3~\x1b[3;4~\x1b[3;5~\x1b[3;6~\x1b[3;7~\x1b[3;8~", del_by_parameter},
      {"\x1b[1;5H\x1b[4;3~\x1b[6;5~", {k(0xE0, 0x77), k(0, 0x9F), k(0xE0, 0x76)}},
      {"\x1b[1;9A\x1b[3;1~", {alt_up, del}},
  });
}

// What the terminal answers to the start's queries never becomes a key; the
// introducers alone are Alt+key.
TEST(TerminalKeys, TerminalAnswersAreDropped) {
  // decode never calls expect_replies, so answers must be dropped even when none are awaited.
  expect_cases({
      {"\x1b[?62;4;22c", {}},
      {"\x1bP1$r0;48:2::1:2:3m\x1b\\a", {k('a', 0x1E)}},
      {"\x1bP0$r\x1b\\", {}},
      {"\x1b_Gi=31;OK\x1b\\ ", {k(' ', 0x39)}},
      {"\x1b]4;6;rgb:cdcd/0000/0000\x07x", {k('x', 0x2D)}},
      {"\x1b]4;6;rgb:cdcd/0000/0000\x1b\\", {}},
      {"\x1bP1$r" + std::string(100, '1') + "m\x1b\\b", {k('b', 0x30)}},
      {"\x1bP1$r0m\x1b[A", {k(0xE0, 0x48)}},  // cut off by a key
      {"\x1bP", {k(0, 0x19)}},
      {"\x1b_", {k(0, 0x82)}},
      {"\x1b]", {k(0, 0x1B)}},
  });
}

TEST(TerminalKeys, UnknownAndMalformedInputIsDroppedWhole) {
  // The 200 digits must vanish with their sequence, not spill out as typed keys; only the 'b'
  // after the final '~' remains.
  const std::string overlong = "\x1b[" + std::string(200, '1') + "~b";
  expect_cases({
      {"\x1b[99~x", {k('x', 0x2D)}},
      {"\x1b[1;5E", {}},
      {"\x1b[?1;2c", {}},
      {"\x1b[200~hi\x1b[201~", {k('h', 0x23), k('i', 0x17)}},
      {"\x1b[38;5;1m", {}},
      {"\x1b[1;2;3;4A", {}},
      {"\x1b[1;99A", {}},
      {"\x1b[<0;10;5M", {}},
      {"\x1b[[Z", {}},
      {"\x1bOX", {}},
      {"\x1b[1\x01", {k(1, 0x1E)}},  // a control byte breaks the sequence off
      {"\x1b[1;", {}},               // unfinished when the timeout runs out
      {overlong, {k('b', 0x30)}},
      {"\xc3\xa4x", {k('x', 0x2D)}},  // characters outside ASCII
      {"\xe2\x82\xac\xf0\x9f\x95\xaf", {}},
      {"\xc3x", {k('x', 0x2D)}},
      {"\xff\x80\xc0", {}},
      {"\x1b\xc3\xa4", {}},
  });
}

TEST(TerminalKeys, LoneEscWaitsForItsTimeout) {
  TerminalInput decoder;
  decoder.feed(bytes_of("\x1b"), 100);
  EXPECT_EQ(decoder.deadline(), 100 + TerminalInput::escape_timeout_ms);
  decoder.expire(100 + TerminalInput::escape_timeout_ms - 1);
  EXPECT_FALSE(decoder.has_key());
  // The rest of a sequence arriving in a later read, in time.
  decoder.feed(bytes_of("[A"), 110);
  EXPECT_EQ(decoder.take(), k(0xE0, 0x48));
  // A finished sequence leaves nothing to wait for.
  EXPECT_FALSE(decoder.deadline());

  // Too late: the Esc was a key, and what follows is typed on its own.
  decoder.feed(bytes_of("\x1b"), 200);
  // No expire comes first: feed itself must settle the overdue Esc before it reads the 'a', or the
  // two would become Alt+A.
  decoder.feed(bytes_of("a"), 200 + TerminalInput::escape_timeout_ms);
  EXPECT_EQ(decoder.take(), k(27, 0x01));
  EXPECT_EQ(decoder.take(), k('a', 0x1E));
  EXPECT_FALSE(decoder.take());
}

TEST(TerminalKeys, SynchronizedOutputAnswer) {
  for (auto [answer, known] :
       std::vector<std::pair<std::string_view, bool>>{{"\x1b[?2026;1$y", true},
                                                      {"\x1b[?2026;2$y", true},
                                                      {"\x1b[?2026;0$y", false},
                                                      {"\x1b[?2026;4$y", false},
                                                      {"\x1b[?2027;2$y", false}}) {
    // A new decoder for each answer, so that a mode found known cannot carry over to the next row.
    TerminalInput decoder;
    decoder.feed(bytes_of(answer), 0);
    EXPECT_EQ(decoder.replies().synchronized(), known) << answer.substr(1);
    EXPECT_FALSE(decoder.has_key());
  }
}

TEST(TerminalKeys, FullQueueDropsTheOldest) {
  // One key more than the queue holds: 1 + (capacity - 1) + 1. The 'x' must go, leaving an 'a' in
  // front and the 'z' at the back.
  const std::string input = "x" + std::string(KeyDecoder::queue_capacity - 1, 'a') + "z";
  const Keys keys = decode(input);
  ASSERT_EQ(keys.size(), KeyDecoder::queue_capacity);
  EXPECT_EQ(keys.front(), k('a', 0x1E));
  EXPECT_EQ(keys.back(), k('z', 0x2C));
}

// Random input, rich in the bytes sequences are made of, in random pieces at
// random times: nothing but codes of the key table ever comes out.
TEST(TerminalKeys, RandomBytesYieldOnlyTableCodes) {
  std::set<std::uint16_t> table;
  for (const PcKey& key : pc_keys()) {
    for (std::uint16_t code : key.codes) {
      // Zero entries are left out, so a key of character 0 and scan 0 would fail the check below.
      if (code) table.insert(code);
    }
  }
  const std::string_view alphabet =
      "\x1b\x1b\x1b[[[OOO;;;~~~0123456789ABCDEFHPQRSZMy?$ a\x7f\r\x01";
  // The fixed seed gives the same input on every run, so a failure can be repeated.
  std::mt19937 random(20260101);
  TerminalInput decoder;
  std::int64_t now = 0;
  int taken = 0;
  for (int round = 0; round < 20000; ++round) {
    std::uint8_t chunk[16];
    const int length = 1 + static_cast<int>(random() % sizeof chunk);
    for (int i = 0; i < length; ++i) {
      chunk[i] = random() % 4 == 0
                     ? static_cast<std::uint8_t>(random() % 256)
                     : static_cast<std::uint8_t>(alphabet[random() % alphabet.size()]);
    }
    now += random() % 60;
    decoder.feed(std::span(chunk, static_cast<std::size_t>(length)), now);
    if (random() % 3 == 0) decoder.expire(now + static_cast<int>(random() % 80));
    while (std::optional<KeyPress> key = decoder.take()) {
      // Packed as in the table, scan code in the high byte: Up, (0xE0, 0x48), is 0x48E0.
      ASSERT_TRUE(table.count(static_cast<std::uint16_t>(key->scan << 8 | key->character)))
          << "{" << int(key->character) << "," << int(key->scan) << "}";
      ++taken;
    }
    if (std::optional<std::int64_t> due = decoder.deadline()) {
      // With no replies expected, a pending sequence may wait at most one escape timeout from the
      // latest read.
      ASSERT_LE(*due, now + TerminalInput::escape_timeout_ms);
    }
  }
  // Guards against an empty pass: a decoder that dropped everything would never reach the check in
  // the loop.
  EXPECT_GT(taken, 10000);
}

}  // namespace
}  // namespace flackershow
