/*
 * Lays out the help in one pass over the parser's options. make_help starts from the head and
 * hands each option to CLI11's make_option, which calls back the two overrides below for the names
 * and the value; the footer closes the text.
 */
#include "cli/help_text.h"

#include <utility>

namespace flackershow {

HelpText::HelpText(std::string head, std::size_t column,
                   std::map<std::string, std::string> headings)
    : head_(std::move(head)), headings_(std::move(headings)) {
  // CLI11's formatter keeps the column itself and pads to it in make_option, so no member here
  // holds it.
  column_width(column);
}

std::string HelpText::make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const {
  static const std::string default_group = "Options";
  std::string text = head_;
  std::string group = default_group;
  for (const CLI::Option* option : app->get_options()) {
    if (option->get_group().empty()) continue;
    // Only the group of the last option shown is remembered, so options of one group must be added
    // next to each other: the order A, B, A would print A's heading a second time.
    if (option->get_group() != group) {
      group = option->get_group();
      const auto heading = headings_.find(group);
      text += "\n" + (heading == headings_.end() ? group : heading->second) + "\n";
    }
    text += make_option(option, false);
  }
  return text + app->get_footer();
}

std::string HelpText::make_option_name(const CLI::Option* option, bool) const {
  std::string names;
  for (const std::string& name : option->get_snames())
    names += (names.empty() ? "-" : ", -") + name;
  for (const std::string& name : option->get_lnames()) {
    names += (names.empty() ? "--" : ", --") + name;
  }
  return names;
}

std::string HelpText::make_option_opts(const CLI::Option* option) const {
  if (option->get_type_size() == 0 || option->get_type_name().empty()) return {};
  return " " + option->get_type_name();
}

std::vector<std::string> option_names(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::Option* option : app.get_options()) {
    for (const std::string& name : option->get_snames()) names.push_back("-" + name);
    for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
  }
  return names;
}

}  // namespace flackershow
