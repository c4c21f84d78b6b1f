// flackershow's and flackershow.exe's command lines, from the one option
// table: what each asks for, every refusal's message, and each help.
#include "entry/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/help_text.h"
#include "entry/screensaver_request.h"

namespace flackershow {
namespace {

// A window id is any number here: the real parser is the given window's.
bool any_number(std::string_view text, unsigned long& id) {
  // Letting only digits through means std::stoul below cannot meet a sign, a space or a letter,
  // and a refused word leaves id as it was.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
  id = std::stoul(std::string(text));
  return true;
}

// The text in the middle is what --version prints in its parentheses, and the last field reads the
// value of --window-id. Windows has no such option, hence its null parser.
const Program on_linux{false, "window, terminal", &any_number};
const Program on_windows{true, "win32", nullptr};

struct Refusal {
  std::vector<std::string> args;
  std::string message;  // between "flackershow: " and " (try --help)"
};

TEST(CommandLine, RefusalsNameTheWordAsTypedOnBothSystems) {
  // A value may be the next word or follow an equals sign, and the message quotes the value alone.
  // 0 and 9 lie just outside the range, and "3x" shows that the whole value must be a number.
  // UTF-8 letters come back unchanged, but the escape byte is spelled out as the four characters
  // \x1b, so that a message cannot send a control sequence to the terminal.
  const Refusal both[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"word"}, "unknown argument 'word'"},
      {{"\xc3\xbc"}, "unknown argument '\xc3\xbc'"},                                    // ü
      {{"--\xe6\x97\xa5\xe6\x9c\xac"}, "unknown option '--\xe6\x97\xa5\xe6\x9c\xac'"},  // 日本
      {{"bad\x1b[2J"}, "unknown argument 'bad\\x1b[2J'"},
      {{"--scale"}, "--scale needs a number from 1 to 8"},
      {{"--scale", "9"}, "--scale takes a number from 1 to 8, not '9'"},
      {{"--scale=0"}, "--scale takes a number from 1 to 8, not '0'"},
      {{"--scale", "3x"}, "--scale takes a number from 1 to 8, not '3x'"},
      {{"--scale", "\xd0\xb6"}, "--scale takes a number from 1 to 8, not '\xd0\xb6'"},  // ж
      {{"--fullscreen=abc"}, "--fullscreen takes no value, not 'abc'"},
      {{"--no-title=1"}, "--no-title takes no value, not '1'"},
      {{"--version=x"}, "--version takes no value, not 'x'"},
  };
  for (const Program* program : {&on_linux, &on_windows}) {
    for (const Refusal& r : both) {
      // A fresh CommandLine for each case keeps the settings of one from reaching the next.
      CommandLine line;
      const Reply reply = parse_command_line(r.args, *program, line);
      EXPECT_FALSE(reply.run) << r.message;
      // Status 2 and the error flag set a refusal apart from help and version, which do not run
      // either but end with status 0.
      EXPECT_EQ(reply.status, 2) << r.message;
      EXPECT_TRUE(reply.error) << r.message;
      EXPECT_EQ(reply.text, "flackershow: " + r.message + " (try --help)\n")
          << (program->windows ? "Windows: " : "Linux: ") << r.message;
    }
  }
  // The Linux window's choices and the screensaver's modes are not Windows'.
  for (const std::string word : {"--terminal", "--window", "--root", "--window-id"}) {
    CommandLine line;
    // On Windows even --window-id without its value is an unknown option, not one that needs a
    // value: the name is refused first.
    EXPECT_EQ(parse_command_line({word}, on_windows, line).text,
              "flackershow: unknown option '" + word + "' (try --help)\n");
  }
  // The message does not have to keep the typed order: "--terminal --window" is reported as
  // "--window excludes --terminal", while "--terminal --scale 2" keeps its order. "/?" stands here
  // because Windows takes it as a request for help.
  const Refusal linux_only[] = {
      {{"--terminal", "--window"}, "--window excludes --terminal"},
      {{"--terminal", "--scale", "2"}, "--terminal excludes --scale"},
      {{"--root", "--fullscreen"}, "--fullscreen excludes --root"},
      {{"--window-id"}, "--window-id needs a window id (decimal or 0x-hexadecimal)"},
      {{"--window-id", "x"}, "--window-id takes a window id (decimal or 0x-hexadecimal), not 'x'"},
      {{"/?"}, "unknown argument '/?'"},
  };
  for (const Refusal& r : linux_only) {
    CommandLine line;
    const Reply reply = parse_command_line(r.args, on_linux, line);
    // Only the part before the hint is compared. The search includes "try" because the window id
    // messages have a parenthesis of their own, "(decimal or ...", which must stay in.
    EXPECT_EQ(reply.text.substr(0, reply.text.find(" (try")), "flackershow: " + r.message);
  }
}

TEST(CommandLine, WhatARunIsAskedFor) {
  struct Case {
    // A scale of 0 means that none was asked for; it cannot be mistaken for a typed value, since
    // --scale=0 is refused.
    std::vector<std::string> args;
    const Program* program;
    Display display;
    Start start;
    bool fullscreen;
    int scale;
  };
  // The last --scale wins, so 2 and then 3 gives 3. --root starts with the candle burning though
  // --no-title is not given, and it may stand together with --window-id.
  const Case cases[] = {
      {{}, &on_linux, Display::any, Start::title, false, 0},
      {{}, &on_windows, Display::any, Start::title, false, 0},
      {{"--fullscreen", "--no-title"}, &on_windows, Display::any, Start::burning, true, 0},
      {{"--scale", "2", "--scale=3"}, &on_windows, Display::any, Start::title, false, 3},
      {{"--scale", "8"}, &on_linux, Display::any, Start::title, false, 8},
      {{"--window", "--no-title"}, &on_linux, Display::window, Start::burning, false, 0},
      {{"--terminal"}, &on_linux, Display::terminal, Start::title, false, 0},
      {{"--root"}, &on_linux, Display::given, Start::burning, false, 0},
      {{"--root", "--window-id", "77"}, &on_linux, Display::given, Start::burning, false, 0},
  };
  for (const Case& c : cases) {
    CommandLine line;
    const Reply reply = parse_command_line(c.args, *c.program, line);
    // front() may not be called on an empty vector, so the case without arguments gets a label of
    // its own.
    const std::string what = c.args.empty() ? "nothing" : c.args.front();
    EXPECT_TRUE(reply.run) << what << ": " << reply.text;
    EXPECT_EQ(line.display, c.display) << what;
    EXPECT_EQ(line.start, c.start) << what;
    EXPECT_EQ(line.window.fullscreen, c.fullscreen) << what;
    EXPECT_EQ(line.window.scale, c.scale) << what;
  }
  // The table sees only Display::given, which --root alone yields as well. These checks tell the
  // two apart: a window id replaces the root window, whichever options stand beside it in this
  // line.
  CommandLine given;
  parse_command_line({"--root", "--window-id", "77"}, on_linux, given);
  EXPECT_FALSE(given.root);
  EXPECT_EQ(given.window_id, 77u);
}

TEST(CommandLine, EachProgramsHelpAndVersion) {
  // One CommandLine serves all the calls here, because only the replies are examined.
  CommandLine line;
  const Reply linux_help = parse_command_line({"--help"}, on_linux, line);
  const Reply windows_help = parse_command_line({"/?"}, on_windows, line);
  EXPECT_EQ(parse_command_line({"-h"}, on_windows, line).text, windows_help.text);
  for (const Reply* help : {&linux_help, &windows_help}) {
    EXPECT_FALSE(help->run);
    EXPECT_EQ(help->status, 0);
    EXPECT_FALSE(help->error);
    EXPECT_TRUE(help->text.starts_with("Usage: flackershow [OPTION]...\n"));
    // The leading spaces and the one after the name tie each match to an entry of the list, so a
    // mention within a sentence is not enough.
    for (const char* shared : {"  --fullscreen ", "  --scale N ", "  --no-title ", "  -h, --help ",
                               "  --version ", "  Alt+Enter ", "  Pause "}) {
      EXPECT_NE(help->text.find(shared), std::string::npos) << shared;
    }
  }
  // Each of these must be in the Linux help and nowhere in the Windows one. They carry no padding,
  // so a passing mention in the Windows text fails too.
  for (const char* linux_only :
       {"--terminal", "--window", "--root", "PrintScreen     save", "Ctrl-C", "128 + N"}) {
    EXPECT_NE(linux_help.text.find(linux_only), std::string::npos) << linux_only;
    EXPECT_EQ(windows_help.text.find(linux_only), std::string::npos) << linux_only;
  }
  EXPECT_NE(windows_help.text.find("  Alt+Space "), std::string::npos);
  EXPECT_NE(windows_help.text.find("Alt+F4 closes the window"), std::string::npos);
  // No line of either help is wider than a terminal.
  for (const Reply* help : {&linux_help, &windows_help}) {
    std::size_t start = 0;
    // end is the next newline and start moves to just behind it, so end - start is the line's
    // length in bytes without its newline. The limit of 79 leaves the last column of an 80-column
    // terminal free.
    for (std::size_t end; (end = help->text.find('\n', start)) != std::string::npos;
         start = end + 1) {
      EXPECT_LE(end - start, 79u) << help->text.substr(start, end - start);
    }
  }
  // A valid option before --version does not turn the request into a run.
  const Reply version = parse_command_line({"--scale", "2", "--version"}, on_windows, line);
  EXPECT_FALSE(version.run);
  EXPECT_EQ(version.status, 0);
  // Only the two ends are compared, so the version between them can change without touching this
  // test.
  EXPECT_TRUE(version.text.starts_with("flackershow ")) << version.text;
  EXPECT_TRUE(version.text.ends_with(" (win32)\n")) << version.text;
  EXPECT_TRUE(
      parse_command_line({"--version"}, on_linux, line).text.ends_with(" (window, terminal)\n"));
}

}  // namespace
}  // namespace flackershow

namespace flackershow {
namespace {

TEST(ScreensaverRequest, AsWindowsWritesIt) {
  using Mode = ScreensaverRequest::Mode;
  // The letter counts in either case and after either "/" or "-", and the window comes as the next
  // word or behind a colon. A window that is 0, not wholly a number or too large for 64 bits
  // becomes nullopt, while the mode stands. No argument at all means settings; a letter without
  // its mark, or a mark without its letter, is unknown.
  const struct {
    std::vector<std::wstring> args;
    Mode mode;
    std::optional<std::uintptr_t> window;
  } cases[] = {
      {{}, Mode::settings, std::nullopt},
      {{L"/s"}, Mode::full_screen, std::nullopt},
      {{L"/S"}, Mode::full_screen, std::nullopt},
      {{L"-s"}, Mode::full_screen, std::nullopt},
      {{L"/p", L"1234"}, Mode::preview, 1234},
      {{L"/p:65616"}, Mode::preview, 65616},
      {{L"/P", L"0"}, Mode::preview, std::nullopt},
      {{L"/p", L"12ab"}, Mode::preview, std::nullopt},
      {{L"/p", L"99999999999999999999"}, Mode::preview, std::nullopt},
      {{L"/p"}, Mode::preview, std::nullopt},
      {{L"/c:4242"}, Mode::settings, 4242},
      {{L"/c"}, Mode::settings, std::nullopt},
      {{L"/a", L"77"}, Mode::password, 77},
      {{L"/x"}, Mode::unknown, std::nullopt},
      {{L"s"}, Mode::unknown, std::nullopt},
      {{L"/"}, Mode::unknown, std::nullopt},
      {{L"--help"}, Mode::unknown, std::nullopt},
  };
  for (const auto& c : cases) {
    const ScreensaverRequest request = screensaver_request(c.args);
    // Narrowing each wide character keeps its value because the arguments above are plain ASCII;
    // the result only labels failures.
    const std::string what =
        c.args.empty() ? "nothing" : std::string(c.args[0].begin(), c.args[0].end());
    EXPECT_EQ(request.mode, c.mode) << what;
    EXPECT_EQ(request.window, c.window) << what;
  }
}

}  // namespace
}  // namespace flackershow
