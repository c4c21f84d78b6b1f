// The help text laid out from a parser: names, values, descriptions, groups
// and hidden options.
#include "cli/help_text.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(HelpText, LaysOutEveryOptionOfTheParserInItsGroup) {
  CLI::App app{"", "demo"};
  // The 14 is the width before the descriptions in the expected text: "  --flag" takes 8
  // characters and 6 spaces follow, and a description's second line is indented by 14 spaces.
  app.formatter(std::make_shared<flackershow::HelpText>(
      "Usage: demo [OPTION]...\n", 14,
      std::map<std::string, std::string>{{"saver", "As a screensaver\n(two lines):"}}));
  app.footer("\nThe end.\n");
  bool flag = false, hidden = false;
  std::string value;
  app.add_flag("--flag", flag, "a flag");
  app.add_option("--size", value, "a value that\nneeds two lines")
      ->type_name("N")
      ->excludes("--flag");
  // The empty group keeps this option out of the help text, while option_names() must still list
  // it.
  app.add_flag("--hidden", hidden)->group("");
  app.add_flag("--saver", flag, "in a group")->group("saver");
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
  // Names come in the order the options were added, with both spellings of the help flag. That
  // flag is set last, so it ends the list.
  EXPECT_EQ(flackershow::option_names(app),
            (std::vector<std::string>{"--flag", "--size", "--hidden", "--saver", "-h", "--help"}));
}

}  // namespace
