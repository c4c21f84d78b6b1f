// The options of both executables, described in seven places, kept in step
// with their parsers option by option: every option a parser has is named in
// its --help, its manual page, its README section and its bash, zsh and fish
// completions, and none of those names an option the parser lacks. Bash
// completes them.
//
// The recorder's parser lists its options itself. flackershow's --help is laid
// out from its parser's options (cli/help_text.h), so its option lines are
// that parser's list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "entry/screensaver_spelling.h"
#include "recorder/record_options.h"
#include "temp_dir.h"

namespace {

using Names = std::set<std::string>;

std::string output_of(const std::string& command) {
  std::string text;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  pclose(pipe);
  return text;
}

std::string source(const std::string& path) {
  return flackershow::read_file(std::string(SOURCE_DIR) + "/" + path);
}

// Option names in running text: "--name" or "-x" after a space or a
// punctuation mark (so not the hyphen inside "frame-000001" or "Ctrl-C").
Names names_in(const std::string& text) {
  static const std::regex option(R"((?:^|[^A-Za-z0-9_-])(--?[A-Za-z][A-Za-z0-9-]*))");
  Names names;
  for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it) {
    names.insert((*it)[1]);
  }
  return names;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The first word of a command line is a program; a line of an example that
// runs another program ("ssh -t host ...") names that program's options.
bool runs(std::string_view line, const std::string& program) {
  line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
  const std::string_view word = line.substr(0, line.find(' '));
  return word.substr(word.rfind('/') + 1) == program;
}

// A quoted part (a README code span, a roff argument in double quotes) names
// options of `program` when it starts with one ("--key TICK:KEY") or runs
// the program; else it quotes another command ("ulimit -f") or no option at
// all. It stays out of the text around it, which is returned.
std::string take_quoted(const std::string& line, char quote, const std::string& program,
                        Names& names) {
  std::string rest;
  for (std::size_t at = 0;;) {
    const auto open = line.find(quote, at);
    const auto close = open == std::string::npos ? open : line.find(quote, open + 1);
    if (close == std::string::npos) return rest + line.substr(at);
    const std::string quoted = line.substr(open + 1, close - open - 1);
    const auto first = quoted.find_first_not_of(' ');
    if (first != std::string::npos && (quoted[first] == '-' || runs(quoted, program))) {
      names.merge(names_in(quoted));
    }
    rest += line.substr(at, open - at) + "_";
    at = close + 1;
  }
}

// A manual page: an option is written with escaped minus signs ("\-\-scale");
// an unescaped '-' is a hyphen, and font changes ("\fB") come off first.
Names names_in_manual(const std::string& roff, const std::string& program) {
  Names names;
  std::string text;
  bool example = false;
  for (const std::string& line : lines_of(roff)) {
    if (line.starts_with(".EX")) example = true;
    if (line.starts_with(".EE")) example = false;
    std::string plain = std::regex_replace(line, std::regex(R"(\\f[BIRP])"), "");
    plain = std::regex_replace(plain, std::regex(R"((^|[^\\])-)"), "$1_");
    plain = std::regex_replace(plain, std::regex(R"(\\-)"), "-");
    if (example && !line.starts_with(".") && !runs(plain, program)) continue;
    text += take_quoted(plain, '"', program, names) + "\n";
  }
  names.merge(names_in(text));
  return names;
}

// A README section, from its "## " heading to the next; in its code blocks,
// only the lines that run `program` (and their continuation lines).
Names names_in_readme(const std::string& heading, const std::string& program) {
  const std::string readme = source("README.md");
  const auto start = readme.find("\n## " + heading + "\n");
  EXPECT_NE(start, std::string::npos) << "README.md has no section '## " << heading << "'";
  if (start == std::string::npos) return {};
  const std::string section = readme.substr(start, readme.find("\n## ", start + 1) - start);
  Names names;
  std::string text;
  bool code = false, continued = false;
  for (const std::string& line : lines_of(section)) {
    if (line.starts_with("```")) {
      code = !code;
      continue;
    }
    const bool counts = !code || continued || runs(line, program);
    continued = code && counts && line.ends_with("\\");
    if (!counts) continue;
    text += (code ? line : take_quoted(line, '`', program, names)) + "\n";
  }
  names.merge(names_in(text));
  return names;
}

// flackershow's parser, as its --help lays out its option lines
// ("  -h, --help      show ...").
Names option_lines(const std::string& help) {
  static const std::regex option_line(R"(^  (-[^ ,]+(?:, -[^ ,]+)*)(?: |$))");
  Names names;
  for (const std::string& line : lines_of(help)) {
    std::smatch match;
    if (std::regex_search(line, match, option_line)) names.merge(names_in(match[1]));
  }
  return names;
}

// The shell completions (packaging/completions/).
std::string completion(const std::string& file) { return source("packaging/completions/" + file); }

// bash: the words of its `opts='...'` list.
Names names_in_bash(const std::string& script) {
  static const std::regex opts(R"(local opts='([^']*)')");
  std::smatch match;
  EXPECT_TRUE(std::regex_search(script, match, opts)) << "no opts='...' list";
  return names_in(match[1]);
}

// zsh: the option of each _arguments entry ("'--scale[...]", "'(--x)--y[",
// "{-h,--help}'[") in the branch of `program`'s case.
Names names_in_zsh(const std::string& script, const std::string& program) {
  const auto start = script.find("\n  " + program + ")\n");
  EXPECT_NE(start, std::string::npos) << "_flackershow has no branch for " << program;
  if (start == std::string::npos) return {};
  const std::string branch = script.substr(start, script.find(";;", start) - start);
  static const std::regex entry(R"('(?:\([^)]*\))?\*?(--?[A-Za-z][A-Za-z0-9-]*)\[)");
  static const std::regex pair(R"(\{(-[A-Za-z]),(--[A-Za-z][A-Za-z0-9-]*)\})");
  Names names;
  for (const auto* re : {&entry, &pair}) {
    for (std::sregex_iterator it(branch.begin(), branch.end(), *re), end; it != end; ++it) {
      for (std::size_t i = 1; i < it->size(); ++i) names.insert((*it)[i]);
    }
  }
  return names;
}

// fish: -l NAME (--NAME), -s X (-X) and -o NAME (-NAME) of `complete` lines.
Names names_in_fish(const std::string& script) {
  static const std::regex flag(R"( -([lso]) ([A-Za-z0-9-]+))");
  Names names;
  for (const std::string& line : lines_of(script)) {
    if (!line.starts_with("complete ")) continue;
    for (std::sregex_iterator it(line.begin(), line.end(), flag), end; it != end; ++it) {
      names.insert(((*it)[1] == "l" ? "--" : "-") + (*it)[2].str());
    }
  }
  return names;
}

struct Description {
  std::string where;
  Names names;
};

void expect_in_step(const std::string& program, const Names& parser,
                    const std::vector<Description>& descriptions) {
  ASSERT_FALSE(parser.empty()) << program;
  for (const Description& description : descriptions) {
    for (const std::string& name : parser) {
      if (!description.names.contains(name)) {
        ADD_FAILURE() << program << "'s option " << name << " is missing from "
                      << description.where;
      }
    }
    for (const std::string& name : description.names) {
      if (!parser.contains(name)) {
        ADD_FAILURE() << description.where << " names " << name << ", which " << program
                      << "'s parser does not have";
      }
    }
  }
}

TEST(OptionsInStep, FlackershowsParserHelpManualPageAndReadme) {
  const std::string help = output_of(std::string(FLACKERSHOW_PATH) + " --help");
  // The parser takes the screensavers' one-dash words for their options.
  Names parser = option_lines(help);
  for (const auto& [one_dash, option] : flackershow::screensaver_spellings) {
    if (parser.contains(std::string(option))) parser.emplace(one_dash);
  }
  expect_in_step("flackershow", parser,
                 {{"flackershow --help", names_in(help)},
                  {"packaging/flackershow.6.in",
                   names_in_manual(source("packaging/flackershow.6.in"), "flackershow")},
                  {"README.md (## Using it)", names_in_readme("Using it", "flackershow")},
                  {"flackershow.bash", names_in_bash(completion("flackershow.bash"))},
                  {"_flackershow", names_in_zsh(completion("_flackershow"), "flackershow")},
                  {"flackershow.fish", names_in_fish(completion("flackershow.fish"))}});
}

TEST(OptionsInStep, TheRecordersParserHelpManualPageAndReadme) {
  const std::vector<std::string> options = flackershow::record_option_names();
  const std::string help = output_of(std::string(RECORDER_PATH) + " --help");
  expect_in_step(
      "flackershow-record", Names(options.begin(), options.end()),
      {{"flackershow-record --help", names_in(help)},
       {"packaging/flackershow-record.1.in",
        names_in_manual(source("packaging/flackershow-record.1.in"), "flackershow-record")},
       {"README.md (## The recorder)", names_in_readme("The recorder", "flackershow-record")},
       {"flackershow-record.bash", names_in_bash(completion("flackershow-record.bash"))},
       {"_flackershow", names_in_zsh(completion("_flackershow"), "flackershow-record")},
       {"flackershow-record.fish", names_in_fish(completion("flackershow-record.fish"))}});
}

// Bash, given the completion as bash-completion loads it, completes the
// words typed so far.
TEST(OptionsInStep, BashCompletesOptionsAndTheirValues) {
  struct Case {
    std::string file, line, completed;  // line: the words, the last one being typed
  };
  const Case cases[] = {
      {"flackershow.bash", "flackershow --sc", "--scale"},
      {"flackershow.bash", "flackershow --w", "--window --window-id"},
      {"flackershow.bash", "flackershow --scale ", "1 2 3 4 5 6 7 8"},
      {"flackershow.bash", "flackershow --fullscreen --no", "--no-title"},
      {"flackershow-record.bash", "flackershow-record --vi", "--video --video-height"},
      {"flackershow-record.bash", "flackershow-record --frames 1-5 --tr", "--trace"},
      {"flackershow-record.bash", "flackershow-record --start ", ""},
  };
  for (const Case& c : cases) {
    const std::string script = std::string(SOURCE_DIR) + "/packaging/completions/" + c.file;
    const std::string command =
        "bash --norc --noprofile -c '. \"$0\"; read -ra COMP_WORDS <<<\"$1\"; "
        "[[ $1 == *\" \" ]] && COMP_WORDS+=(\"\"); "
        "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); "
        "$(complete -p \"${COMP_WORDS[0]}\" | sed -n \"s/.* -F \\([^ ]*\\) .*/\\1/p\"); "
        "echo \"${COMPREPLY[*]}\"' '" +
        script + "' '" + c.line + "'";
    EXPECT_EQ(output_of(command), c.completed + "\n") << c.line;
  }
}

bool have(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null").c_str()) == 0;
}

// Fish completes the same lines from its completion files, each a command's.
TEST(OptionsInStep, FishCompletesOptionsAndTheirValues) {
  if (!have("fish")) GTEST_SKIP() << "fish is missing";
  struct Case {
    std::string file, line, completed;  // completed: the candidates, one a line
  };
  const Case cases[] = {
      {"flackershow.fish", "flackershow --sc", "--scale"},
      {"flackershow.fish", "flackershow --scale ", "1\n2\n3\n4\n5\n6\n7\n8"},
      {"flackershow.fish", "flackershow -ro", "-root"},
      {"flackershow-record.fish", "flackershow-record --vi", "--video\n--video-height"},
  };
  for (const Case& c : cases) {
    const std::string script = std::string(SOURCE_DIR) + "/packaging/completions/" + c.file;
    const std::string command = "fish --no-config -c 'source $argv[1]; complete -C $argv[2]' '" +
                                script + "' '" + c.line + "' | cut -f1";
    EXPECT_EQ(output_of(command), c.completed + "\n") << c.line;
  }
}

// Zsh reads its completion file and gives both commands to it.
TEST(OptionsInStep, ZshLoadsTheCompletionForBothPrograms) {
  if (!have("zsh")) GTEST_SKIP() << "zsh is missing";
  const std::string folder = std::string(SOURCE_DIR) + "/packaging/completions";
  EXPECT_EQ(output_of("zsh -n '" + folder + "/_flackershow' 2>&1 && echo parsed"), "parsed\n");
  const flackershow::TempDir dump;
  const std::string command =
      "zsh -f -c 'fpath=($1 $fpath); autoload -Uz compinit; compinit -u -d "
      "$2/compdump; print -r -- $_comps[flackershow] "
      "$_comps[flackershow-record]' zsh '" +
      folder + "' '" + dump.path.string() + "'";
  EXPECT_EQ(output_of(command), "_flackershow _flackershow\n");
}

}  // namespace
