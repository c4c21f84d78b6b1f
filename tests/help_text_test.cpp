// The help text laid out from a parser: names, values, descriptions, groups
// and hidden options.
#include "cli/help_text.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// CLI11 calls the formatter from app.help(), so the comparison covers HelpText and the parser
// together. The 14 is the column where descriptions start: two spaces, "--flag" and six more
// spaces.
TEST(HelpText, LaysOutEveryOptionOfTheParserInItsGroup) {
  CLI::App app{"", "demo"};
  app.formatter(std::make_shared<flackershow::HelpText>(
      "Usage: demo [OPTION]...\n", 14,
      std::map<std::string, std::string>{{"saver", "As a screensaver\n(two lines):"}}));
  app.footer("\nThe end.\n");
  bool flag = false, hidden = false;
  std::string value;
  app.add_flag("--flag", flag, "a flag");
  // The newline in the description must come out as a new line indented by the same 14 spaces, and
  // the exclusion must leave no trace in the text. CLI11 looks up the excluded option by name, so
  // --flag has to be added first.
  app.add_option("--size", value, "a value that\nneeds two lines")
      ->type_name("N")
      ->excludes("--flag");
  // An empty group hides an option from the help, yet option_names still lists it below.
  app.add_flag("--hidden", hidden)->group("");
  app.add_flag("--saver", flag, "in a group")->group("saver");
  // This replaces the help flag made by the App constructor, so -h and --help come last in
  // option_names.
  app.set_help_flag("-h,--help", "this help");
  EXPECT_EQ(app.help(),
            "Usage: demo [OPTION]...\n"
            "  --flag      a flag\n"
            "  --size N    a value that\n"
            "              needs two lines\n"
            "\n"
            "As a screensaver\n"
            "(two lines):\n"
            "  --saver     in a group\n"
            "\n"
            "Options\n"
            "  -h, --help  this help\n"
            "\n"
            "The end.\n");
  EXPECT_EQ(flackershow::option_names(app),
            (std::vector<std::string>{"--flag", "--size", "--hidden", "--saver", "-h", "--help"}));
}

}  // namespace

namespace {

// A line break inside a paragraph or item becomes one space, while an indented name, a gap and a
// description become a bullet with a colon. An unindented line such as "Alt+F4 closes." ends the
// items.
TEST(HelpText, AsAListForAProportionalFont) {
  const struct {
    const char* what;
    std::string columns;
    std::string list;
  } cases[] = {
      {"the usage alone, a paragraph joined",
       "Usage: demo [OPTION]...\nShows a candle. Any key\nmakes it burn faster.\n",
       "Usage: demo [OPTION]...\nShows a candle. Any key makes it burn faster.\n"},
      {"items with their continuation lines, a heading",
       "Usage: demo\n  --scale N       a window N high (by\n                  default the "
       "largest)\n"
       "  -h, --help      this help\n\nKeys:\n  Alt+Enter       fullscreen\nAlt+F4 closes.\n",
       "Usage: demo\n\u2022 --scale N: a window N high (by default the largest)\n"
       "\u2022 -h, --help: this help\n\nKeys:\n\u2022 Alt+Enter: fullscreen\nAlt+F4 closes.\n"},
      {"paragraphs stay apart, blank lines once",
       "Usage: demo\n\n\nExit status: 0 Esc;\n2 a bad command line.\n\n",
       "Usage: demo\n\nExit status: 0 Esc; 2 a bad command line.\n"},
      {"one error line", "demo: unknown option '--x' (try --help)\n",
       "demo: unknown option '--x' (try --help)\n"},
      {"an item without a description", "Usage: demo\n  --flag\n", "Usage: demo\n\u2022 --flag\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(flackershow::help_as_list(c.columns), c.list) << c.what;
}

}  // namespace
