// The one reader of the terminal's bytes: the replies real terminals give to
// the start's queries, each followed by the DA1 reply, never become keys,
// however they end, whenever they come and wherever a read cuts them; keys
// typed around them still come through.
#include "hosts/terminal/terminal_input.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace flackershow {
namespace {

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::vector<KeyPress> keys_of(TerminalInput& input) {
  std::vector<KeyPress> keys;
  while (std::optional<KeyPress> key = input.take()) keys.push_back(*key);
  return keys;
}

std::string show(const std::vector<KeyPress>& keys) {
  std::string s;
  for (const KeyPress& key : keys) {
    s += "{" + std::to_string(key.character) + "," + std::to_string(key.scan) + "}";
  }
  return s;
}

constexpr std::string_view da1_xterm = "\x1b[?64;1;2;4;6;9;15;16;17;18;21;22;28c";
constexpr std::string_view da1_urxvt = "\x1b[?1;2c";

struct Reply {
  const char* what;
  std::string bytes;                                    // a reply, as a terminal sends it
  std::function<bool(const ProbeReplies&)> understood;  // what it told
  bool closed = true;  // a key typed right after it is a key of its own
};

const std::vector<Reply>& replies() {
  static const std::vector<Reply> table = {
      {"OSC 4 ending in ST", "\x1b]4;6;rgb:cdcd/0000/cdcd\x1b\\",
       [](const ProbeReplies& r) { return r.palette(); }},
      {"OSC 4 ending in BEL", "\x1b]4;6;rgb:cdcd/0000/cdcd\x07",
       [](const ProbeReplies& r) { return r.palette(); }},
      {"OSC 4 ending in a lone Esc", "\x1b]4;6;rgb:cdcd/0000/cdcd\x1b",
       [](const ProbeReplies& r) { return r.palette(); }, false},
      {"OSC 4 ending in C1 ST", "\x1b]4;6;rgb:cdcd/0000/cdcd\x9c",
       [](const ProbeReplies& r) { return r.palette(); }},
      {"kitty's OK in ST", "\x1b_Gi=31;OK\x1b\\", [](const ProbeReplies& r) { return r.kitty(); }},
      {"kitty's OK in a lone Esc", "\x1b_Gi=31;OK\x1b",
       [](const ProbeReplies& r) { return r.kitty(); }, false},
      {"kitty's error in BEL", "\x1b_Gi=31;ENOTSUPPORTED:\x07",
       [](const ProbeReplies& r) { return !r.kitty(); }},
      {"DECRQSS, 24-bit kept, in ST", "\x1bP1$r0;8;30;48:2::1:2:3m\x1b\\",
       [](const ProbeReplies& r) { return r.direct_colour(); }},
      {"DECRQSS, 256 kept, in a lone Esc", "\x1bP1$r0;8;30;48;5;123m\x1b",
       [](const ProbeReplies& r) { return r.colours_256(); }, false},
      {"DECRQSS not known", "\x1bP0$r\x1b\\",
       [](const ProbeReplies& r) { return !r.direct_colour() && !r.colours_256(); }},
      {"DECRQM, synchronized output known", "\x1b[?2026;2$y",
       [](const ProbeReplies& r) { return r.synchronized(); }},
      {"the text area in pixels", "\x1b[4;700;1000t",
       [](const ProbeReplies& r) { return r.text_pixel_width() == 1000; }},
      {"the whole of a start in rxvt-unicode", "\x1b]4;6;rgb:cdcd/0000/cdcd\x1b\x1b[?1;2c",
       [](const ProbeReplies& r) { return r.palette(); }},
  };
  return table;
}

// One way the bytes come: all at once, or cut in two at `cut` with `gap_ms`
// between, starting `start_ms` after the queries (late: after the start's
// wait). The host resolves an unfinished sequence whenever its deadline
// passes, as here.
struct Arrival {
  std::int64_t start_ms;
  std::size_t cut;  // 0: at once
  int gap_ms;
};

void deliver(TerminalInput& input, std::string_view bytes, const Arrival& a) {
  std::int64_t now = a.start_ms;
  input.expire(now);
  if (a.cut == 0 || a.cut >= bytes.size()) {
    input.feed(bytes_of(bytes), now);
  } else {
    input.feed(bytes_of(bytes.substr(0, a.cut)), now);
    for (std::int64_t t = now; t < now + a.gap_ms; t += 5) input.expire(t);
    now += a.gap_ms;
    input.feed(bytes_of(bytes.substr(a.cut)), now);
  }
  input.expire(now + 10000);
}

TEST(TerminalInput, RepliesNeverBecomeKeysHoweverTheyComeAndEnd) {
  for (const Reply& reply : replies()) {
    SCOPED_TRACE(reply.what);
    for (std::string_view da1 : {da1_xterm, da1_urxvt}) {
      const std::string bytes =
          reply.bytes.ends_with('c') ? reply.bytes : reply.bytes + std::string(da1);
      std::vector<Arrival> arrivals;
      for (std::int64_t start : {0, 20, 1000}) {  // at once, in the wait, long after it
        arrivals.push_back({start, 0, 0});
        for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
          for (int gap : {45, 100}) arrivals.push_back({start, cut, gap});
        }
      }
      for (const Arrival& a : arrivals) {
        SCOPED_TRACE("at " + std::to_string(a.start_ms) + " ms, cut at " + std::to_string(a.cut) +
                     " for " + std::to_string(a.gap_ms) + " ms");
        TerminalInput input;
        input.expect_replies();
        deliver(input, bytes, a);
        EXPECT_EQ(show(keys_of(input)), "");
        EXPECT_TRUE(input.replies().done());
        EXPECT_TRUE(reply.understood(input.replies()));
        EXPECT_FALSE(input.expecting_replies());
      }
    }
  }
}

// Keys typed before the replies, between them (where the reply before has
// closed itself) and after them come through, in order; the replies are
// still understood.
TEST(TerminalInput, KeysAroundRepliesComeThrough) {
  const KeyPress x{'x', 0x2D}, y{'y', 0x15}, up{0xE0, 0x48}, esc{27, 0x01};
  for (const Reply& reply : replies()) {
    SCOPED_TRACE(reply.what);
    if (reply.bytes.ends_with('c')) continue;
    const std::string between = reply.closed ? "y" : "";
    const std::string bytes = "x" + reply.bytes + between + std::string(da1_xterm) + "\x1b[A";
    std::vector<KeyPress> expected = {x};
    if (reply.closed) expected.push_back(y);
    expected.push_back(up);
    // Cut anywhere but inside the Up key: once the replies are in, an Esc
    // left alone for 100 ms is one.
    for (std::size_t cut = 0; cut + 2 < bytes.size(); ++cut) {
      SCOPED_TRACE("cut at " + std::to_string(cut));
      TerminalInput input;
      input.expect_replies();
      deliver(input, bytes, {300, cut, 100});
      EXPECT_EQ(show(keys_of(input)), show(expected));
      EXPECT_TRUE(reply.understood(input.replies()));
    }
  }
  // An Esc typed while replies are awaited is the Esc key, once their wait
  // is over; after DA1 it waits only the usual time.
  TerminalInput input;
  input.expect_replies();
  input.feed(bytes_of("\x1b"), 0);
  input.expire(TerminalInput::escape_timeout_ms);
  EXPECT_FALSE(input.has_key());
  EXPECT_EQ(input.deadline(), TerminalInput::reply_wait_ms);
  input.expire(TerminalInput::reply_wait_ms);
  EXPECT_EQ(input.take(), esc);
  input.feed(bytes_of(da1_xterm), 1000);
  input.feed(bytes_of("\x1b"), 1010);
  EXPECT_EQ(input.deadline(), 1010 + TerminalInput::escape_timeout_ms);
  input.expire(1010 + TerminalInput::escape_timeout_ms);
  EXPECT_EQ(input.take(), esc);
}

}  // namespace
}  // namespace flackershow
