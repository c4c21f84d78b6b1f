/*
 * Reads a text table of golden digests, runs the recorder on the scenarios and pictures it lists,
 * and tells in words how two pictures differ. Reading keeps the table's lines as they stood, along
 * with the index each digest, frame and title row came from. Writing puts new values back at those
 * indices, so a table to be written has to come from a successful read. Scenario and picture runs
 * both add output options to the entry's own arguments and call the recorder in this process, with
 * its results landing in a work folder. Failures travel as text, and an empty string means
 * success.
 */
#include "tests/support/goldens.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string_view>
#include <variant>

#include "recorder/record_options.h"
#include "recorder/recorder.h"
#include "tests/support/sha256.h"
#include "tests/temp_dir.h"

namespace flackershow::testing {
namespace {

namespace fs = std::filesystem;

constexpr int title_rows = 25, title_columns = 80;

// Splits at any whitespace and drops leading and trailing blanks, so a blank line gives an empty
// vector.
std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

// Accepts no_digest or exactly 64 lower-case hex digits; upper case is refused.
bool is_digest(const std::string& text) {
  if (text == no_digest) return true;
  if (text.size() != 64) return false;
  return text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// At most 15 digits pass, so std::stoull can neither overflow nor throw here. Signs and blanks are
// refused too.
std::optional<std::uint64_t> number(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
      text.size() > 15) {
    return {};
  }
  return std::stoull(text);
}

// The rest of `line` after its first `n` words.
std::string rest(const std::string& line, int n) {
  // Each round skips the spaces before a word and then the word itself. For "frame 12 abc  two
  // words" and n = 3, `at` ends just after "abc" and the result is "two  words", its inner spacing
  // kept. A line that stops at its n-th word gives an empty string.
  std::size_t at = 0;
  for (int i = 0; i < n; ++i) {
    at = line.find_first_not_of(' ', at);
    at = line.find(' ', at);
    if (at == std::string::npos) return "";
  }
  at = line.find_first_not_of(' ', at);
  return at == std::string::npos ? "" : line.substr(at);
}

// Runs the recorder in-process on `args`; its messages, or empty on success.
std::string record_with(const std::vector<std::string>& args) {
  // The views borrow the strings in `args`, which outlive them.
  std::vector<std::string_view> views(args.begin(), args.end());
  const ParseResult parsed = parse_record_options(views);
  if (const auto* usage = std::get_if<UsageError>(&parsed)) return usage->message;
  const auto* options = std::get_if<RecordOptions>(&parsed);
  if (!options) return "the options ask for --help or --version";
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* errors = open_memstream(&text, &size);
  if (!errors) return "no memory for the recorder's messages";
  const int status = record(*options, errors);
  // The stream has to be closed before `text` and `size` are read: open_memstream brings them up
  // to date only on a flush or close. The buffer is then ours to free.
  std::fclose(errors);
  std::string messages(text, size);
  std::free(text);
  if (status == 0) return "";
  return "status " + std::to_string(status) + ": " + messages;
}

// Pads to six digits, so frame 12 is "frame-000012.png"; longer numbers simply widen the name. The
// largest 64-bit number has 20 digits and needs 31 bytes with the terminator, which fits. The runs
// below look for the recorder's output under this name.
std::string frame_name(std::uint64_t frame) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(frame));
  return name;
}

}  // namespace

TableRead read_golden_table(const fs::path& path) {
  std::ifstream in(path);
  if (!in) return {{}, "cannot read " + path.string()};
  GoldenTable table;
  for (std::string line; std::getline(in, line);) table.lines.push_back(line);
  // Takes a zero-based index and reports it counted from one, with an empty table beside the
  // message.
  auto error = [&](std::size_t i, const std::string& what) {
    return TableRead{{}, path.filename().string() + ":" + std::to_string(i + 1) + ": " + what};
  };
  // The entry that the following lines belong to. At most one of the two is set, so a "frame" line
  // after a "picture" line is refused. They point into vectors that may move when they grow, so
  // each is taken afresh right after its push_back.
  GoldenScenario* scenario = nullptr;
  GoldenPicture* picture = nullptr;
  for (std::size_t i = 0; i < table.lines.size(); ++i) {
    const std::string& line = table.lines[i];
    const auto w = words(line);
    // Skipped here but still held in table.lines, which is how comments and blank lines survive a
    // rewrite.
    if (w.empty() || w[0][0] == '#') continue;
    if (w[0] == "title" && w.size() == 1) {
      if (!table.title.empty()) return error(i, "a second title");
      table.title_first = i + 1;
      // Advances the outer loop's own index, so title rows are never parsed as entries, even one
      // that would look like a comment. It stops on the "end" line, which the outer loop then
      // steps over.
      for (++i; i < table.lines.size() && table.lines[i] != "end"; ++i) {
        const std::string& row = table.lines[i];
        if (row.size() != title_columns + 2 || row.front() != '|' || row.back() != '|') {
          return error(i, "a title line is | and 80 characters and |");
        }
        table.title.push_back(row.substr(1, title_columns));
      }
      // Here `i` is one past the last line, so the last line is the one reported.
      if (i == table.lines.size()) return error(i - 1, "the title has no end");
      table.title_end = i;
      if (table.title.size() != title_rows) return error(i, "the title has 25 lines");
    } else if (w[0] == "scenario" && w.size() >= 2) {
      // The trace line's index stays 0 until a "trace" line is met; the check after the loop
      // refuses a scenario that has none.
      table.scenarios.push_back({w[1], {w.begin() + 2, w.end()}, "", {}, i, 0});
      scenario = &table.scenarios.back();
      picture = nullptr;
    } else if (w[0] == "trace" && w.size() == 2 && scenario) {
      if (!is_digest(w[1])) return error(i, "not a SHA-256: " + w[1]);
      scenario->trace_digest = w[1];
      scenario->trace_line = i;
    } else if (w[0] == "frame" && w.size() >= 3 && scenario) {
      const auto n = number(w[1]);
      if (!n || *n == 0) return error(i, "not a frame number: " + w[1]);
      // Strictly rising numbers also rule out duplicates, so the number can serve as the key of a
      // run's pages and files.
      if (!scenario->frames.empty() && *n <= scenario->frames.back().number) {
        return error(i, "frames go up");
      }
      if (!is_digest(w[2])) return error(i, "not a SHA-256: " + w[2]);
      scenario->frames.push_back({*n, w[2], rest(line, 3), i});
    } else if (w[0] == "picture" && w.size() >= 2) {
      table.pictures.push_back({w[1], {w.begin() + 2, w.end()}, "", i, 0});
      picture = &table.pictures.back();
      scenario = nullptr;
    } else if (w[0] == "file" && w.size() == 2 && picture) {
      if (!is_digest(w[1])) return error(i, "not a SHA-256: " + w[1]);
      picture->digest = w[1];
      picture->digest_line = i;
    } else {
      return error(i, "not understood: " + line);
    }
  }
  if (table.title.empty()) return {{}, path.filename().string() + ": no title"};
  // Without these two checks an entry could keep index 0 for its digest, and writing the table
  // would overwrite its first line.
  for (const auto& s : table.scenarios) {
    if (s.trace_digest.empty()) return error(s.line, "scenario " + s.name + " has no trace line");
  }
  for (const auto& p : table.pictures) {
    if (p.digest.empty()) return error(p.line, "picture " + p.path + " has no file line");
  }
  return {std::move(table), ""};
}

// Starts from the lines as read and replaces only the trace, frame, file and title lines. Entries
// are neither added nor removed: a frame put into the table by hand has no line of its own.
// Replaced lines come out with single spaces between their words, and the text ends with a
// newline.
std::string write_golden_table(const GoldenTable& table) {
  std::vector<std::string> lines = table.lines;
  for (const auto& s : table.scenarios) {
    lines[s.trace_line] = "trace " + s.trace_digest;
    for (const auto& f : s.frames) {
      lines[f.line] = "frame " + std::to_string(f.number) + " " + f.digest +
                      (f.note.empty() ? "" : " " + f.note);
    }
  }
  for (const auto& p : table.pictures) lines[p.digest_line] = "file " + p.digest;
  // Row i goes to line title_first + i, so the title has to keep its number of rows; one more
  // would overwrite the "end" line.
  for (std::size_t i = 0; i < table.title.size(); ++i) {
    lines[table.title_first + i] = "|" + table.title[i] + "|";
  }
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}

// Records the scenario once, then collects the trace's digest, the title's lines and each listed
// frame's decoded page and file path. The first failure ends it with `error` set, and whatever was
// collected before that stays in the result.
ScenarioRun run_scenario(const GoldenScenario& scenario, const fs::path& work) {
  ScenarioRun run;
  std::vector<std::string> args = scenario.args;
  // Frames 3, 10 and 25 become "--frames 3,10,25"; a scenario without frames gets no such option.
  if (!scenario.frames.empty()) {
    std::string list;
    for (const auto& f : scenario.frames) {
      list += (list.empty() ? "" : ",") + std::to_string(f.number);
    }
    args.insert(args.end(), {"--frames", list});
  }
  const fs::path trace = work / "trace.csv", title = work / "title.txt";
  args.insert(args.end(), {"--out", work.string(), "--trace", trace.string(), "--title",
                           title.string(), "--quiet"});
  run.error = record_with(args);
  if (!run.error.empty()) return run;
  run.trace_digest = file_digest(trace);
  std::istringstream title_text(read_file(title));
  for (std::string line; std::getline(title_text, line);) run.title.push_back(line);
  for (const auto& f : scenario.frames) {
    const fs::path file = work / frame_name(f.number);
    auto page = read_png(file);
    if (!page) {
      run.error = "frame " + std::to_string(f.number) + " made no readable picture";
      return run;
    }
    run.pages.emplace(f.number, std::move(*page));
    run.files.emplace(f.number, file);
  }
  return run;
}

PictureRun run_picture(const GoldenPicture& picture, const fs::path& work) {
  PictureRun run;
  std::vector<std::string> args = picture.args;
  const std::string extension = fs::path(picture.path).extension();
  if (extension == ".gif") {
    run.file = work / "picture.gif";
    // The GIF run's --out folder is kept apart from the GIF itself.
    fs::create_directories(work / "frames");
    args.insert(args.end(), {"--gif", run.file.string(), "--out", (work / "frames").string()});
  } else if (extension == ".png") {
    // One frame of --frames.
    std::vector<std::string_view> views(args.begin(), args.end());
    // Parsed here only to learn which frame is asked for, since that number decides the file's
    // name; record_with parses the arguments again. A range counts as one frame when its first and
    // last are equal.
    const ParseResult parsed = parse_record_options(views);
    const auto* options = std::get_if<RecordOptions>(&parsed);
    if (!options || options->frames.size() != 1 ||
        options->frames[0].first != options->frames[0].last) {
      run.error = "a PNG picture is one frame of --frames";
      return run;
    }
    run.file = work / frame_name(options->frames[0].first);
    args.insert(args.end(), {"--out", work.string()});
  } else {
    run.error = "a picture is a .png or a .gif";
    return run;
  }
  args.push_back("--quiet");
  run.error = record_with(args);
  return run;
}

fs::path reference_path(const fs::path& table_dir, const GoldenScenario& scenario,
                        std::uint64_t frame) {
  return table_dir / scenario.name / frame_name(frame);
}

// Hashes the decoded pixels, not the PNG file, so a change in compression alone leaves the digest
// as it was. Width and height are not part of it.
std::string page_digest(const Picture& page) {
  return sha256(page.pixels.data(), page.pixels.size());
}

std::string file_digest(const fs::path& path) { return sha256(read_file(path)); }

// Compares pixels in row order and gives nothing when they agree. With a width of 640, index 1283
// is x = 3, y = 2. Only the length both pictures share is compared, so callers check the sizes
// first.
std::optional<PixelDifference> first_difference(const Picture& want, const Picture& got) {
  std::optional<PixelDifference> first;
  for (std::size_t i = 0; i < want.pixels.size() && i < got.pixels.size(); ++i) {
    if (want.pixels[i] == got.pixels[i]) continue;
    if (!first) {
      first = PixelDifference{static_cast<int>(i % want.width), static_cast<int>(i / want.width),
                              want.pixels[i], got.pixels[i], 0};
    }
    // The count starts at 0 and the first difference is counted here as well.
    ++first->count;
  }
  return first;
}

std::string describe(const PixelDifference& d) {
  return "first differing pixel (" + std::to_string(d.x) + ", " + std::to_string(d.y) +
         "): colour " + std::to_string(d.want) + " in the golden, now " + std::to_string(d.got) +
         "; " + std::to_string(d.count) + (d.count == 1 ? " pixel differs" : " pixels differ");
}

// The golden's extension picks the reader: ".png" is read as PNG, anything else as GIF. Decoded
// pictures are compared, so files with different bytes can still match; an empty string means no
// difference was found.
std::string picture_difference(const fs::path& want, const fs::path& got) {
  auto size = [](int w, int h) { return std::to_string(w) + " x " + std::to_string(h); };
  if (want.extension() == ".png") {
    const auto a = read_png(want), b = read_png(got);
    if (!a || !b) return "a picture is not a 16-colour PNG";
    if (a->width != b->width || a->height != b->height) {
      return "size " + size(a->width, a->height) + " in the golden, now " +
             size(b->width, b->height);
    }
    const auto d = first_difference(*a, *b);
    return d ? describe(*d) : "";
  }
  const auto a = read_gif(want), b = read_gif(got);
  if (!a || !b) return "a picture is not a readable GIF";
  if (a->width != b->width || a->height != b->height) {
    return "size " + size(a->width, a->height) + " in the golden, now " + size(b->width, b->height);
  }
  // Equal counts are needed before the loop, which uses one index for both files.
  if (a->pictures.size() != b->pictures.size()) {
    return std::to_string(a->pictures.size()) + " frames in the golden, now " +
           std::to_string(b->pictures.size());
  }
  for (std::size_t i = 0; i < a->pictures.size(); ++i) {
    const std::string frame = "GIF frame " + std::to_string(i + 1) + ": ";
    if (const auto d = first_difference(a->pictures[i], b->pictures[i])) {
      return frame + describe(*d);
    }
    if (a->delays[i] != b->delays[i]) {
      return frame + "shown " + std::to_string(a->delays[i]) + " cs in the golden, now " +
             std::to_string(b->delays[i]);
    }
  }
  return "";
}

}  // namespace flackershow::testing
