#include "hosts/terminal/terminal_probe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/terminal/terminal_input.h"

namespace flackershow {
namespace {

// The replies real terminals give to the start's queries, and what the
// program then uses, from what the environment said.
TEST(TerminalProbe, RepliesDecideWhereTheTerminalAnswers) {
  constexpr TerminalCaps sixteen{PixelMode::symbols, ColourMode::indexed_16};
  constexpr TerminalCaps kitty_by_name{PixelMode::kitty, ColourMode::truecolor};
  TerminalCaps no_colour{PixelMode::symbols, ColourMode::none};
  no_colour.no_colour = true;
  struct Case {
    const char* what;
    std::string replies;
    TerminalCaps environment;
    PixelMode pixels;
    ColourMode colours;
    bool palette;
  };
  const std::vector<Case> cases = {
      {"xterm",
       "\x1b]4;6;rgb:cdcd/0000/cdcd\x1b\\\x1bP1$r0;48:2::1:2:3m\x1b\\"
       "\x1bP1$r0;48:5:123m\x1b\\\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c",
       sixteen, PixelMode::symbols, ColourMode::truecolor, false},
      {"xterm as a VT340", "\x1bP1$r0;48:2::1:2:3m\x1b\\\x1b[?63;1;2;4;6;9;15;22c", sixteen,
       PixelMode::sixels, ColourMode::truecolor, false},
      {"kitty", "\x1b_Gi=31;OK\x1b\\\x1bP1$r0;48:2:1:2:3m\x1b\\\x1b[?62;c", sixteen,
       PixelMode::kitty, ColourMode::truecolor, false},
      {"256 colours only", "\x1bP1$r0;48;5;16m\x1b\\\x1bP1$r0;48;5;123m\x1b\\\x1b[?62c", sixteen,
       PixelMode::symbols, ColourMode::indexed_256, false},
      {"16 colours and a palette", "\x1b]4;6;rgb:cdcd/0000/cdcd\x07\x1bP0$r\x1b\\\x1b[?1;2c",
       sixteen, PixelMode::symbols, ColourMode::indexed_16, true},
      {"DA1 only, a picture mode by name", "\x1b[?1;2c", kitty_by_name, PixelMode::symbols,
       ColourMode::truecolor, false},
      {"no answer", "", kitty_by_name, PixelMode::kitty, ColourMode::truecolor, false},
      {"NO_COLOR", "\x1b_Gi=31;OK\x1b\\\x1bP1$r0;48:2:1:2:3m\x1b\\\x1b[?62;4c", no_colour,
       PixelMode::symbols, ColourMode::none, false},
      {"keys typed meanwhile", "a \x1b[A\x1b[?62;4c", sixteen, PixelMode::sixels,
       ColourMode::indexed_16, false},
      {"a reply cut off", "\x1bP1$r0;48:2:1:2\x1b[?62c", sixteen, PixelMode::symbols,
       ColourMode::indexed_16, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TerminalInput input;
    input.expect_replies();
    // In two pieces, as a read may cut them.
    const std::size_t half = c.replies.size() / 2;
    for (std::string_view part :
         {std::string_view(c.replies).substr(0, half), std::string_view(c.replies).substr(half)}) {
      input.feed({reinterpret_cast<const std::uint8_t*>(part.data()), part.size()}, 0);
    }
    const ProbeReplies& replies = input.replies();
    EXPECT_EQ(replies.done(), c.replies.find("c") != std::string::npos &&
                                  c.replies.find("\x1b[?") != std::string::npos);
    const TerminalCaps got = replies.apply(c.environment);
    EXPECT_EQ(got.pixels, c.pixels);
    EXPECT_EQ(got.colours, c.colours);
    EXPECT_EQ(got.palette, c.palette);
  }
}

// The queries end with DA1 (and what they left erased), leave out the colour
// probe where no colour is wanted, and inside tmux or screen every string
// they would keep or pass on (APC, DCS). What a terminal prints of them is
// invisible.
TEST(TerminalProbe, QueriesEndWithDeviceAttributes) {
  for (bool colours : {false, true}) {
    for (bool multiplexer : {false, true}) {
      SCOPED_TRACE(std::string(colours ? "colours" : "no colour") +
                   (multiplexer ? " inside a multiplexer" : ""));
      TerminalCaps environment;
      environment.no_colour = !colours;
      environment.colours = colours ? ColourMode::truecolor : ColourMode::none;
      environment.multiplexer = multiplexer;
      const std::string q = probe_queries(environment);
      // In the last cell, erased after DA1.
      EXPECT_TRUE(q.starts_with("\x1b[999;999H"));
      EXPECT_TRUE(q.ends_with("\x1b[c\x1b[0m\x1b[999;999H\x1b[K"));
      EXPECT_EQ(q.find("\x1bP$qm") != std::string::npos, colours && !multiplexer);
      EXPECT_EQ(q.find("\x1b_G") != std::string::npos, !multiplexer);
      EXPECT_EQ(q.find("\x1bP"), q.find("\x1bP$qm"));
      // Each string and the OSC come after an SGR that conceals text.
      for (std::string_view introducer : {"\x1bP", "\x1b_", "\x1b]"}) {
        const std::size_t at = q.find(introducer);
        if (at == std::string::npos) continue;
        const std::size_t sgr = q.rfind(colours ? "\x1b[0;8;30;" : "\x1b[0;8m", at);
        EXPECT_NE(sgr, std::string::npos) << testing::PrintToString(std::string(introducer));
      }
    }
  }
}

}  // namespace
}  // namespace flackershow
