// The program in a pseudo-terminal, as a user's terminal runs it: what
// signals do to it and to the terminal, odd pixel sizes, and what it sends
// for the locale's character set and the terminal's colours.
#include "tests/terminal_pty.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

namespace flackershow {
namespace {

using Environment = std::vector<std::string>;

const Environment usual = {"TERM=xterm-256color", "LANG=C.UTF-8"};

std::string program() {
  const char* path = std::getenv("FLACKERSHOW_PROGRAM");
  return path ? path : "";
}

// The title page has been drawn.
constexpr std::string_view title = "FLACKERSHOW";

// Starts the program and waits for its title page.
void start(pty::Process& p) {
  ASSERT_TRUE(p.started());
  ASSERT_TRUE(p.wait_for(title, 10000)) << testing::PrintToString(p.output());
}

// The terminal as the program found it: off the alternate screen, the cursor
// shown (each after the last time the program changed it), echo and line
// editing on.
void expect_put_back(const pty::Process& p) {
  const std::string& out = p.output();
  const std::size_t alternate_on = out.rfind("\x1b[?1049h"),
                    alternate_off = out.rfind("\x1b[?1049l");
  const std::size_t hidden = out.rfind("\x1b[?25l"), shown = out.rfind("\x1b[?25h");
  EXPECT_NE(alternate_off, std::string::npos) << "still on the alternate screen";
  EXPECT_TRUE(alternate_on == std::string::npos || alternate_off > alternate_on);
  EXPECT_NE(shown, std::string::npos) << "cursor left hidden";
  EXPECT_TRUE(hidden == std::string::npos || shown > hidden);
  const termios t = p.settings();
  EXPECT_TRUE(t.c_lflag & ECHO) << "echo left off";
  EXPECT_TRUE(t.c_lflag & ICANON) << "line editing left off";
}

// Esc ends the run with 0, the terminal put back.
void expect_esc_ends_it(pty::Process& p) {
  p.type("\x1b");
  const std::optional<int> status = p.wait_end(5000);
  ASSERT_TRUE(status) << "still running";
  ASSERT_TRUE(WIFEXITED(*status)) << "status " << *status;
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  expect_put_back(p);
}

class TerminalPty : public testing::Test {
 protected:
  void SetUp() override {
    if (program().empty()) GTEST_SKIP() << "FLACKERSHOW_PROGRAM is not set";
  }
};

// Every signal whose default is to end a process: the terminal is put back,
// then the process ends by that same signal.
TEST_F(TerminalPty, EndingSignalsPutTheTerminalBackAndEndByTheSignal) {
  const std::vector<std::pair<int, std::string>> signals = {
      {SIGQUIT, "QUIT"},     {SIGUSR1, "USR1"},   {SIGUSR2, "USR2"},
      {SIGALRM, "ALRM"},     {SIGPIPE, "PIPE"},   {SIGSEGV, "SEGV"},
      {SIGABRT, "ABRT"},     {SIGBUS, "BUS"},     {SIGFPE, "FPE"},
      {SIGVTALRM, "VTALRM"}, {SIGPROF, "PROF"},   {SIGXCPU, "XCPU"},
      {SIGXFSZ, "XFSZ"},     {SIGIO, "IO"},       {SIGPWR, "PWR"},
      {SIGSYS, "SYS"},       {SIGRTMIN, "RTMIN"}, {SIGRTMIN + 5, "RTMIN+5"},
      {SIGRTMAX, "RTMAX"},
  };
  for (const auto& [s, name] : signals) {
    SCOPED_TRACE("SIG" + name);
    pty::Process p(program(), usual);
    start(p);
    if (s == SIGUSR2) {  // also while the candle burns
      p.type(" ");
      p.read_for(500);
    }
    p.signal(s);
    const std::optional<int> status = p.wait_end(10000);
    ASSERT_TRUE(status) << "still running";
    EXPECT_TRUE(WIFSIGNALED(*status)) << "status " << *status;
    if (WIFSIGNALED(*status)) {
      EXPECT_EQ(WTERMSIG(*status), s);
    }
    expect_put_back(p);
  }
}

// SIGINT, SIGTERM and SIGHUP end the run, and then the process by the same
// signal; Esc with status 0; the terminal put back in each case.
TEST_F(TerminalPty, InterruptsEndTheRunByTheirSignalAndEscWithZero) {
  struct Case {
    int signal;  // 0: Esc (which the title page does not take: Space first)
    bool burning;
  };
  const std::vector<Case> cases = {
      {SIGINT, false}, {SIGTERM, false}, {SIGHUP, false}, {SIGINT, true},
      {SIGTERM, true}, {SIGHUP, true},   {0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.signal ? "signal " + std::to_string(c.signal) : std::string("Esc")) +
                 (c.burning ? " while the candle burns" : " on the title page"));
    pty::Process p(program(), usual);
    start(p);
    if (c.burning) {
      p.type(" ");
      p.read_for(500);
    }
    if (c.signal) {
      p.signal(c.signal);
    } else {
      p.type("\x1b");
    }
    const std::optional<int> status = p.wait_end(10000);
    ASSERT_TRUE(status) << "still running";
    if (c.signal) {
      ASSERT_TRUE(WIFSIGNALED(*status)) << "status " << *status;
      EXPECT_EQ(WTERMSIG(*status), c.signal);
    } else {
      ASSERT_TRUE(WIFEXITED(*status)) << "status " << *status;
      EXPECT_EQ(WEXITSTATUS(*status), 0);
    }
    expect_put_back(p);
  }
}

// Ctrl-C, Ctrl-\\ and Ctrl-Z are the terminal's signals, not keys: Ctrl-C ends
// the run by SIGINT, Ctrl-\\ by SIGQUIT, each with the terminal put back; Ctrl-Z
// puts it back to stop, and takes it over again where the stop is discarded
// (here: no shell to continue the program).
TEST_F(TerminalPty, ControlKeysAreTheTerminalsSignals) {
  for (bool burning : {false, true}) {
    SCOPED_TRACE(burning ? "while the candle burns" : "on the title page");
    for (const std::string_view key : {"\x03", "\x1c", "\x1a"}) {
      SCOPED_TRACE(testing::PrintToString(std::string(key)));
      pty::Process p(program(), usual);
      start(p);
      if (burning) {
        p.type(" ");
        p.read_for(500);
      }
      const std::size_t typed = p.output().size();
      p.type(key);
      if (key == "\x1a") {
        ASSERT_TRUE(p.wait_for("\x1b[?1049l", 5000, typed)) << "not handed back to stop";
        ASSERT_TRUE(p.wait_for("\x1b[?1049h", 5000, p.output().rfind("\x1b[?1049l")))
            << "not taken over again";
        p.type("\x1b");
        if (!burning) p.type(" \x1b");
      }
      const std::optional<int> status = p.wait_end(10000);
      ASSERT_TRUE(status) << "still running";
      if (key != "\x1a") {
        ASSERT_TRUE(WIFSIGNALED(*status)) << "status " << *status;
        EXPECT_EQ(WTERMSIG(*status), key == "\x03" ? SIGINT : SIGQUIT);
      } else {
        ASSERT_TRUE(WIFEXITED(*status)) << "status " << *status;
        EXPECT_EQ(WEXITSTATUS(*status), 0);
      }
      expect_put_back(p);
    }
  }
}

// A terminal that stops reading (a stalled SSH session, a stopped window)
// while frames are being sent: an ending signal still ends the run within
// 2 s, by that signal as it would otherwise, the frame abandoned; the settings are put back
// at once, and the terminal finds the goodbye once it reads again.
TEST_F(TerminalPty, StalledTerminalEndsBySignalAndIsPutBackWhenItReads) {
  for (int signal : {SIGTERM, SIGINT, SIGQUIT}) {
    SCOPED_TRACE("signal " + std::to_string(signal));
    pty::Terminal terminal{300, 100, 0, 0, {}, {}};
    pty::Process p(program(), usual, terminal);
    start(p);
    p.type(" ");
    p.read_for(300);
    // Redraws of the whole screen (some 40 KB each) fill what the terminal
    // holds unread, and the program waits to write the rest (a slow build
    // takes a while to draw them).
    for (int i = 0, more = 20; i < 400 && more > 0; ++i) {
      p.resize(300 - i % 2, 100);
      usleep(20000);
      if (p.unread() >= 4000) --more;
    }
    ASSERT_GE(p.unread(), 4000) << "the terminal holds little unread";
    const auto sent = std::chrono::steady_clock::now();
    p.signal(signal);
    const std::optional<int> status = p.wait_end(2000, false);
    ASSERT_TRUE(status) << "a terminal that reads nothing holds the program";
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(2));
    ASSERT_TRUE(WIFSIGNALED(*status)) << "status " << *status;
    EXPECT_EQ(WTERMSIG(*status), signal);
    const termios t = p.settings();
    EXPECT_TRUE(t.c_lflag & ECHO) << "echo left off";
    EXPECT_TRUE(t.c_lflag & ICANON) << "line editing left off";
    p.read_for(300);  // the terminal reads again
    expect_put_back(p);
  }
}

// The replies to the start's queries arriving late (after the start's wait)
// and cut up (after an Esc, for longer than an Esc key waits), and ended as
// rxvt-unicode ends them, with a lone Esc: none of it is a key, so the
// candle burns on until Esc.
TEST_F(TerminalPty, LateAndSplitRepliesAreNoKeys) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, std::string>> replies;  // after a pause in ms
  };
  const std::string osc4 = "\x1b]4;6;rgb:cdcd/0000/cdcd";
  const std::vector<Case> cases = {
      {"rxvt-unicode", {{0, osc4 + "\x1b\x1b[?1;2c"}}},
      {"late", {{300, osc4 + "\x1b\\\x1b[?2026;2$y\x1b[?64;1;2;6c"}}},
      {"late, cut after its Esc", {{300, osc4 + "\x1b"}, {0, "\x1b"}, {80, "[?1;2c"}}},
      {"cut after each Esc",
       {{0, "\x1b"}, {60, osc4.substr(1) + "\x1b"}, {100, "\\\x1b"}, {45, "[?62;4c"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pty::Terminal terminal;
    terminal.arguments = {"--no-title"};
    pty::Process p(program(), usual, terminal);
    ASSERT_TRUE(p.started());
    ASSERT_TRUE(p.wait_for("\x1b[c", 10000)) << "no queries";
    for (const auto& [pause, bytes] : c.replies) {
      p.read_for(pause);
      p.type(bytes);
    }
    p.read_for(1000);
    ASSERT_FALSE(p.wait_end(0)) << "a reply ended the run";
    expect_esc_ends_it(p);
  }
}

// The run ended while the replies are still on their way (a remote
// terminal): they are taken in and dropped, never left for the shell.
TEST_F(TerminalPty, RepliesAfterTheEndAreLeftForNoOne) {
  pty::Process p(program(), usual);
  ASSERT_TRUE(p.started());
  ASSERT_TRUE(p.wait_for("\x1b[c", 10000)) << "no queries";
  p.read_for(300);  // past the start's wait
  p.signal(SIGTERM);
  p.read_for(100);
  p.type("\x1b]4;6;rgb:cdcd/0000/cdcd\x1b\\\x1b[?64;1;2;6c");
  const std::optional<int> status = p.wait_end(5000);
  ASSERT_TRUE(status) << "still running";
  p.read_for(200);
  expect_put_back(p);
  // Neither echoed by the terminal once it is put back, nor waiting for the
  // shell to read (in whole lines, or not).
  EXPECT_EQ(p.output().find("rgb:cdcd", p.output().rfind("\x1b[?1049l")), std::string::npos)
      << "replies echoed after the end";
  p.raw_input();
  EXPECT_EQ(p.unread_input(), 0) << "replies left for the shell";
}

// A signal ignored when the program starts (nohup) stays ignored: the run
// goes on, and Esc ends it as usual.
TEST_F(TerminalPty, SignalsIgnoredAtStartStayIgnored) {
  pty::Terminal terminal;
  terminal.ignored_signals = {SIGHUP, SIGUSR1};
  pty::Process p(program(), usual, terminal);
  start(p);
  p.type(" ");
  p.read_for(300);
  p.signal(SIGHUP);
  p.signal(SIGUSR1);
  const std::size_t before = p.output().size();
  p.read_for(500);
  EXPECT_GT(p.output().size(), before) << "the candle stopped";
  expect_esc_ends_it(p);
}

// A terminal reporting a huge pixel size or a huge number of cells: the
// picture stays within bounds, the program neither crashes nor grows, and Esc
// ends it at once.
TEST_F(TerminalPty, HugeTerminalsNeitherCrashNorTakeMemory) {
  struct Case {
    std::string term;
    pty::Terminal terminal;
    std::string_view picture;  // how the page begins
  };
  const std::vector<Case> cases = {
      {"TERM=foot", {80, 25, 16000, 9000, {}, {}}, "\x1bP"},
      {"TERM=foot", {80, 25, 32767, 32767, {}, {}}, "\x1bP"},
      {"TERM=foot", {80, 25, 65535, 65535, {}, {}}, "\x1bP"},
      {"TERM=xterm-kitty", {80, 25, 32767, 32767, {}, {}}, "\x1b_G"},
      {"TERM=xterm-256color", {10000, 10000, 0, 0, {}, {}}, "48;2;"},
      {"TERM=screen", {65535, 65535, 0, 0, {}, {}}, "48;5;"},
      {"TERM=xterm-kitty", {65535, 65535, 0, 0, {}, {}}, "\x1b_G"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term + " " + std::to_string(c.terminal.columns) + "x" +
                 std::to_string(c.terminal.rows) + " cells, " +
                 std::to_string(c.terminal.pixel_width) + "x" +
                 std::to_string(c.terminal.pixel_height) + " pixels");
    pty::Process p(program(), {c.term, "LANG=C.UTF-8", "COLORTERM=truecolor"}, c.terminal);
    start(p);
    const std::size_t before = p.output().size();
    p.type(" ");
    EXPECT_TRUE(p.wait_for(c.picture, 10000, before)) << "no picture";
    p.read_for(500);
    p.type("\x1b");
    const std::optional<int> status = p.wait_end(3000);
    ASSERT_TRUE(status) << "Esc did not end it in time";
    ASSERT_TRUE(WIFEXITED(*status)) << "status " << *status;
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_LT(p.peak_kb(), 300 * 1024) << "peak resident size in KB";
    EXPECT_LT(p.output().size(), 8u << 20);
    expect_put_back(p);
  }
}

// The locale's character set and the colours terminfo gives TERM decide what
// is sent: ASCII only where the locale is not UTF-8, no colour codes for a
// terminal without colours, the 16 ANSI colours for one with 8 or 16.
TEST_F(TerminalPty, LocaleAndTerminfoDecideCharactersAndColours) {
  enum class Colours { none, ansi16, any };
  struct Case {
    Environment environment;
    bool ascii;
    Colours colours;
  };
  const std::vector<Case> cases = {
      {{"TERM=vt100", "LC_ALL=C"}, true, Colours::none},
      {{"TERM=vt100", "LANG=C.UTF-8"}, false, Colours::none},
      {{"TERM=xterm-256color", "LC_ALL=C"}, true, Colours::any},
      {{"TERM=xterm-256color"}, true, Colours::any},
      {{"TERM=linux", "LANG=C.UTF-8"}, false, Colours::ansi16},
      {{"TERM=xterm", "LANG=C", "LC_CTYPE=POSIX"}, true, Colours::ansi16},
      {{"TERM=xterm-256color", "LANG=C.UTF-8"}, false, Colours::any},
      {{"TERM=xterm-256color", "LANG=C.UTF-8", "NO_COLOR=1"}, false, Colours::none},
      {{"TERM=xterm-256color", "LANG=C.UTF-8", "NO_COLOR="}, false, Colours::any},
  };
  // Every SGR sequence, and those that set a colour beyond the 16 ANSI ones;
  // those the start sets only to ask whether the terminal keeps them (DECRQSS)
  // draw nothing, nor does the concealing one it sends its queries in.
  const std::regex sgr("\x1b\\[([0-9;]*)m");
  const std::regex asked("\x1b\\[[0-9;]*m\x1bP\\$qm|\x1b\\[0;8m");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.environment));
    pty::Process p(program(), c.environment);
    start(p);
    p.type(" ");
    p.read_for(1500);
    p.type("\x1b");
    ASSERT_TRUE(p.wait_end(5000));
    const std::string out = std::regex_replace(p.output(), asked, "");
    bool above_ascii = false;
    for (char ch : out) above_ascii = above_ascii || static_cast<unsigned char>(ch) >= 0x80;
    EXPECT_EQ(above_ascii, !c.ascii) << "characters outside ASCII";
    bool any_colour = false, beyond_16 = false;
    for (auto m = std::sregex_iterator(out.begin(), out.end(), sgr); m != std::sregex_iterator();
         ++m) {
      const std::string parameters = (*m)[1];
      if (parameters.empty() || parameters == "0") continue;
      any_colour = true;
      beyond_16 = beyond_16 || parameters.find("38;") != std::string::npos ||
                  parameters.find("48;") != std::string::npos;
    }
    switch (c.colours) {
      case Colours::none:
        EXPECT_FALSE(any_colour) << "colour codes for a terminal without colours";
        break;
      case Colours::ansi16:
        EXPECT_TRUE(any_colour);
        EXPECT_FALSE(beyond_16) << "more than the 16 ANSI colours";
        break;
      case Colours::any:
        EXPECT_TRUE(beyond_16);
        break;
    }
  }
}

}  // namespace
}  // namespace flackershow
