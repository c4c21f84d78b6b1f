#include "cli/help_text.h"

#include <utility>

namespace flackershow {

HelpText::HelpText(std::string head, std::size_t column,
                   std::map<std::string, std::string> headings)
    : head_(std::move(head)), headings_(std::move(headings)) {
  column_width(column);
}

std::string HelpText::make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const {
  static const std::string default_group = "Options";
  std::string text = head_;
  std::string group = default_group;
  for (const CLI::Option* option : app->get_options()) {
    if (option->get_group().empty()) continue;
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

namespace flackershow {

std::string help_as_list(std::string_view help) {
  enum class Last { start, blank, text, heading, item };
  std::string out;
  Last last = Last::start;
  // Ends the line before a new one (after a blank line, makes the empty one).
  const auto new_line = [&] {
    if (last != Last::start) out += '\n';
  };
  while (!help.empty()) {
    const auto end = help.find('\n');
    const std::string_view line = help.substr(0, end);
    help = end == std::string_view::npos ? std::string_view{} : help.substr(end + 1);
    const auto indent = line.find_first_not_of(' ');
    if (indent == std::string_view::npos) {
      if (last != Last::blank && last != Last::start) {
        out += '\n';
        last = Last::blank;
      }
      continue;
    }
    const std::string_view text = line.substr(indent);
    if ((indent > 2 && last == Last::item) || (indent == 0 && last == Last::text)) {
      out += ' ';
      out += text;
    } else if (indent > 0) {
      // An item: its name, then two spaces or more, then its description.
      new_line();
      out += "\u2022 ";
      const auto gap = text.find("  ");
      if (gap == std::string_view::npos) {
        out += text;
      } else {
        out += text.substr(0, gap);
        out += ": ";
        out += text.substr(text.find_first_not_of(' ', gap));
      }
      last = Last::item;
      continue;
    } else {
      const bool first = last == Last::start;
      new_line();
      out += text;
      if (first) {
        last = Last::heading;
        continue;
      }
    }
    if (indent == 0) last = text.ends_with(':') ? Last::heading : Last::text;
  }
  if (last != Last::blank && last != Last::start) out += '\n';
  return out;
}

}  // namespace flackershow
