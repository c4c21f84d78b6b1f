// The --help text of a CLI11 parser, laid out from the parser's own options,
// so that it names every option the parser has and no other.
//
// The text is `head`, then each option in the order added as
// "  NAMES VALUE" with its description from `column` on (continuation lines
// of a description indented as far), then the parser's footer. Options start
// in CLI11's default group ("Options"), which has no heading; where the
// group changes, a blank line and the new group's heading come first: its
// text in `headings`, else its name (CLI11's group names are one line). An option
// of the empty group (CLI11's hidden options) is left out, for the head to
// name.
#pragma once

#include <CLI/CLI.hpp>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace flackershow {

class HelpText final : public CLI::Formatter {
 public:
  HelpText(std::string head, std::size_t column, std::map<std::string, std::string> headings = {});

  std::string make_help(const CLI::App* app, std::string name,
                        CLI::AppFormatMode mode) const override;
  // "-h, --help": the short names, then the long ones.
  std::string make_option_name(const CLI::Option* option, bool positional) const override;
  // " VALUE", the option's type name, or nothing for a flag.
  std::string make_option_opts(const CLI::Option* option) const override;

 private:
  std::string head_;
  std::map<std::string, std::string> headings_;
};

// Every name of every option of `app`, help included: "-h", "--help", ...
std::vector<std::string> option_names(const CLI::App& app);

}  // namespace flackershow

namespace flackershow {

// A help text laid out in columns for a fixed-width font, laid out again for
// a proportional one (a message box): each item ("  NAME   description" and
// its indented continuation lines) on one line as "• NAME: description", and
// the lines of each paragraph joined into one. The first line (the usage) and
// a line ending with ':' (a heading) stand alone.
std::string help_as_list(std::string_view help);

}  // namespace flackershow
