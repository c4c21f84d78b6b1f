/*
 * Builds the help of a CLI11 parser and, separately, lays a finished help text out again as a
 * list. CLI11 reaches make_help through its Formatter interface; the base class's make_option then
 * comes back to make_option_name and make_option_opts for an option's left column. help_as_list
 * needs no parser: it feeds the text line by line to a ListWriter, which goes by a line's
 * indentation and the kind of line before it to join the two or start anew.
 */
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
  // The group is compared only with that of the last option shown, so options of one group must be
  // added one after another, or its heading comes again at each return to it.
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
  // Unlike make_help this skips no group, so hidden options are named too.
  for (const CLI::Option* option : app.get_options()) {
    for (const std::string& name : option->get_snames()) names.push_back("-" + name);
    for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
  }
  return names;
}

}  // namespace flackershow

namespace flackershow {

namespace {

// An item's line, "NAME   description", as "• NAME: description".
std::string item(std::string_view text) {
  // Two spaces mark the gap, since names hold single ones: "-h, --help        show this" becomes
  // "• -h, --help: show this".
  const auto gap = text.find("  ");
  std::string line = "\u2022 ";
  if (gap == std::string_view::npos) return line.append(text);
  line.append(text.substr(0, gap)).append(": ");
  return line.append(text.substr(text.find_first_not_of(' ', gap)));
}

// The list being written, line after line of the help.
class ListWriter {
 public:
  void add(std::string_view line) {
    const auto indent = line.find_first_not_of(' ');
    if (indent == std::string_view::npos) {
      blank();
      return;
    }
    const std::string_view text = line.substr(indent);
    // After an item, a line indented by 18 joins it, while one indented by 2 starts the next item.
    if ((indent > 2 && last_ == Last::item) || (indent == 0 && last_ == Last::text)) {
      out_.append(" ").append(text);  // a continuation, or the paragraph going on
    } else if (indent > 0) {
      start(item(text), Last::item);
    } else {
      // The usage line and a heading stand alone.
      const bool alone = last_ == Last::start || text.ends_with(':');
      start(std::string(text), alone ? Last::heading : Last::text);
    }
  }

  std::string finish() {
    // After a blank line the text ends in a newline already. The text is moved out, so this is the
    // writer's last call.
    if (last_ != Last::blank && last_ != Last::start) out_ += '\n';
    return std::move(out_);
  }

 private:
  enum class Last { start, blank, text, heading, item };

  void blank() {
    // Blank lines at the start are dropped, and several in a row count as one.
    if (last_ == Last::blank || last_ == Last::start) return;
    out_ += '\n';
    last_ = Last::blank;
  }
  // A new line (after a blank line, the empty line before it too).
  void start(const std::string& text, Last kind) {
    if (last_ != Last::start) out_ += '\n';
    out_ += text;
    last_ = kind;
  }

  std::string out_;
  Last last_ = Last::start;
};

}  // namespace

std::string help_as_list(std::string_view help) {
  ListWriter list;
  while (!help.empty()) {
    const auto end = help.find('\n');
    list.add(help.substr(0, end));
    help = end == std::string_view::npos ? std::string_view{} : help.substr(end + 1);
  }
  return list.finish();
}

}  // namespace flackershow
