/*
 * Builds the questions sent to the terminal and picks the answers out of the bytes that come back.
 * A state machine takes one byte at a time, collects the body of a control sequence or string, and
 * hands it to a finish function when its end arrives. Those functions only set flags, which
 * apply() then weighs against what the environment said. Key presses mixed in with the replies
 * pass through the same machine and match nothing.
 */
#include "hosts/terminal/terminal_probe.h"

#include <algorithm>
#include <vector>

namespace flackershow {
namespace {

constexpr std::uint8_t esc = 0x1B;
constexpr std::uint8_t bel = 0x07;
// More is not a reply of ours: the rest of it is skipped.
constexpr std::size_t body_capacity = 256;

// The id 31 comes back in the reply, where finish_string looks for it.
constexpr std::string_view kitty_query = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
constexpr std::string_view palette_query = "\x1b]4;6;?\x1b\\";
// Sets each background, then asks which one is in force. finish_sgr_report looks for these same
// numbers, so both places must change together; the last SGR resets the colours.
constexpr std::string_view colour_queries =
    "\x1b[0;48;2;1;2;3m\x1bP$qm\x1b\\"
    "\x1b[0;48;5;123m\x1bP$qm\x1b\\"
    "\x1b[0m";
constexpr std::string_view da1_query = "\x1b[c";

// The numbers of an SGR, sub-parameters and empty ones apart.
std::vector<int> sgr_numbers(std::string_view text) {
  std::vector<int> numbers;
  int value = -1;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      // The cap keeps a long run of digits from overflowing; -1 means no digit seen yet, so an
      // empty parameter adds nothing.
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

std::string probe_queries(bool colours) {
  std::string q(kitty_query);
  q += palette_query;
  if (colours) q += colour_queries;
  q += da1_query;
  return q;
}

// The state outlasts the call, so a reply may be split anywhere between two reads.
void ProbeReplies::feed(std::span<const std::uint8_t> bytes) {
  for (std::uint8_t byte : bytes) take(byte);
}

void ProbeReplies::take(std::uint8_t byte) {
  switch (state_) {
    case State::ground:
      if (byte == esc) state_ = State::escape;
      break;
    case State::escape:
      // Emptied here for both kinds of sequence, so nothing of an earlier one is left in the body.
      body_.clear();
      if (byte == '[') {
        state_ = State::csi;
      } else if (byte == 'P' || byte == '_' || byte == ']') {
        introducer_ = static_cast<char>(byte);
        state_ = State::string;
      } else {
        state_ = byte == esc ? State::escape : State::ground;
      }
      break;
    case State::csi:
      take_csi(byte);
      break;
    case State::string:
      take_string(byte);
      break;
    case State::string_escape:
      if (byte == '\\') {
        state_ = State::ground;
        finish_string();
      } else {
        state_ = State::escape;  // a new sequence; the string was cut off
        // The byte after the ESC may already be an introducer. This goes only one call deep, as
        // the escape state never calls take again.
        take(byte);
      }
      break;
  }
}

void ProbeReplies::take_csi(std::uint8_t byte) {
  if (byte >= 0x40 && byte <= 0x7E) {
    state_ = State::ground;
    if (byte == 'c') finish_da1();
  } else if (byte >= 0x20 && byte <= 0x3F) {
    // Bytes past the capacity are dropped, but the sequence is still followed to its final byte.
    if (body_.size() < body_capacity) body_ += static_cast<char>(byte);
  } else {
    state_ = byte == esc ? State::escape : State::ground;
  }
}

void ProbeReplies::take_string(std::uint8_t byte) {
  if (byte == bel) {
    state_ = State::ground;
    finish_string();
  } else if (byte == esc) {
    state_ = State::string_escape;
  } else if (body_.size() < body_capacity) {
    body_ += static_cast<char>(byte);
  }
}

// DA1: CSI ? Pc ; Ps ... c, the device's class and then what it has.
void ProbeReplies::finish_da1() {
  if (!body_.starts_with('?')) return;
  da1_ = true;
  const std::vector<int> p = sgr_numbers(std::string_view(body_).substr(1));
  // The first number is the class and does not count: "?62;4;22" means sixels, "?4" alone does
  // not. The size check also keeps begin() + 1 valid.
  sixels_ = p.size() > 1 && std::find(p.begin() + 1, p.end(), 4) != p.end();
}

void ProbeReplies::finish_string() {
  const std::string_view body = body_;
  if (introducer_ == '_') {  // kitty: G i=31 ; OK
    if (body.starts_with("Gi=31") && body.ends_with(";OK")) kitty_ = true;
  } else if (introducer_ == ']') {  // OSC 4 ; 6 ; rgb:...
    if (body.starts_with("4;6;rgb:")) palette_ = true;
  } else if (body.starts_with("1$r") && body.ends_with('m')) {  // DECRQSS: 1 $ r <SGR> m
    // The final 'm' stays in the text; sgr_numbers takes it for a separator.
    finish_sgr_report(sgr_numbers(body.substr(3)));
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
