#include "hosts/terminal/terminal_probe.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace flackershow {
namespace {

// Whatever a terminal prints of a query it does not know lands in the last
// cell of the screen (auto-wrap is off: each character replaces the one
// before), in the foreground as the background, concealed (without colours:
// concealed), and is erased at once.
constexpr std::string_view last_cell = "\x1b[999;999H";
constexpr std::string_view invisible = "\x1b[0;8;30;40m";
constexpr std::string_view concealed = "\x1b[0;8m";
constexpr std::string_view erase_last_cell = "\x1b[0m\x1b[999;999H\x1b[K";
constexpr std::string_view colour_queries =
    "\x1b[0;8;30;48;2;1;2;3m\x1bP$qm\x1b\\"
    "\x1b[0;8;30;48;5;123m\x1bP$qm\x1b\\";
constexpr std::string_view kitty_query = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
constexpr std::string_view palette_query = "\x1b]4;6;?\x1b\\";
constexpr std::string_view synchronized_query = "\x1b[?2026$p";
constexpr std::string_view text_pixels_query = "\x1b[14t";
constexpr std::string_view da1_query = "\x1b[c";

std::string_view text_of(std::span<const std::uint8_t> body) {
  return {reinterpret_cast<const char*>(body.data()), body.size()};
}

// The numbers of a parameter list, sub-parameters and empty ones apart.
std::vector<int> numbers_of(std::string_view text) {
  std::vector<int> numbers;
  int value = -1;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      value = std::min(9999, (value < 0 ? 0 : value * 10) + (c - '0'));
    } else {
      if (value >= 0) numbers.push_back(value);
      value = -1;
    }
  }
  if (value >= 0) numbers.push_back(value);
  return numbers;
}

}  // namespace

std::string probe_queries(const TerminalCaps& environment) {
  const bool multiplexer = environment.multiplexer;
  std::string q(last_cell);
  if (!environment.no_colour && !multiplexer) q += colour_queries;
  q += environment.colours == ColourMode::none ? concealed : invisible;
  if (!multiplexer) q += kitty_query;
  q += palette_query;
  q += synchronized_query;
  q += text_pixels_query;
  q += da1_query;
  q += erase_last_cell;
  return q;
}

void ProbeReplies::take(const Token& token) {
  if (token.kind == TokenKind::csi) finish_csi(token.body, token.byte);
  if (token.kind == TokenKind::string) finish_string(token.body, token.byte);
}

void ProbeReplies::finish_csi(std::span<const std::uint8_t> body_bytes, std::uint8_t final_byte) {
  const std::string_view body = text_of(body_bytes);
  if (final_byte == 'c' && body.starts_with('?')) {
    // DA1: CSI ? Pc ; Ps ... c, the device's class and then what it has.
    da1_ = true;
    const std::vector<int> p = numbers_of(body.substr(1));
    sixels_ = p.size() > 1 && std::find(p.begin() + 1, p.end(), 4) != p.end();
  } else if (final_byte == 'y' && body.starts_with("?2026;") && body.ends_with('$')) {
    // DECRQM: CSI ? 2026 ; Ps $ y, Ps 1 or 2 where the terminal knows the mode.
    const std::string_view state = body.substr(6, body.size() - 7);
    if (state == "1" || state == "2") synchronized_ = true;
  } else if (final_byte == 't' && body.starts_with("4;")) {
    // CSI 4 ; height ; width t
    const std::vector<int> p = numbers_of(body.substr(2));
    if (p.size() == 2 && p[0] > 0 && p[1] > 0) {
      text_height_ = p[0];
      text_width_ = p[1];
    }
  }
}

void ProbeReplies::finish_string(std::span<const std::uint8_t> body_bytes,
                                 std::uint8_t introducer) {
  const std::string_view body = text_of(body_bytes);
  if (introducer == '_') {  // kitty: G i=31 ; OK
    if (body.starts_with("Gi=31") && body.ends_with(";OK")) kitty_ = true;
  } else if (introducer == ']') {  // OSC 4 ; 6 ; rgb:...
    if (body.starts_with("4;6;rgb:")) palette_ = true;
  } else if (body.starts_with("1$r") && body.ends_with('m')) {  // DECRQSS: 1 $ r <SGR> m
    finish_sgr_report(numbers_of(body.substr(3)));
  }
}

// The background the terminal kept: 48;5;123, or 48;2;1;2;3 (with or
// without a colour space before the three).
void ProbeReplies::finish_sgr_report(const std::vector<int>& n) {
  for (std::size_t i = 0; i + 2 < n.size(); ++i) {
    if (n[i] != 48) continue;
    if (n[i + 1] == 5 && n[i + 2] == 123) indexed_ = true;
    if (n[i + 1] != 2) continue;
    // {0, 48, 2, 1, 2, 3} matches at i + 2; {48, 2, 0, 1, 2, 3}, with a colour space of 0, matches
    // at i + 3.
    for (std::size_t at : {i + 2, i + 3}) {
      if (at + 2 < n.size() && n[at] == 1 && n[at + 1] == 2 && n[at + 2] == 3) direct_ = true;
    }
  }
}

TerminalCaps ProbeReplies::apply(TerminalCaps environment) const {
  TerminalCaps caps = environment;
  if (da1_ && !environment.no_colour) {
    caps.pixels = kitty_ ? PixelMode::kitty : sixels_ ? PixelMode::sixels : PixelMode::symbols;
  }
  if (!environment.no_colour) {  // the user's NO_COLOR stands
    if (direct_) caps.colours = ColourMode::truecolor;
    // An earlier ColourMode has more colours, so std::min never takes truecolor away again.
    if (indexed_) caps.colours = std::min(caps.colours, ColourMode::indexed_256);
  }
  // Judged after the colours were raised: a terminal found to have 256 colours keeps its palette
  // untouched.
  caps.palette = palette_ && caps.colours == ColourMode::indexed_16;
  return caps;
}

}  // namespace flackershow
