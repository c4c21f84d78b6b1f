// What the terminal says it can do, asked when the run starts.
//
// The queries: the kitty graphics query (a one-pixel image that is never
// shown), OSC 4 for one palette colour (the 16 colours can be set), a 24-bit
// and a 256-colour background each followed by DECRQSS of the SGR (does the
// terminal keep what it was given?), and last Primary Device Attributes,
// which every terminal answers: its reply ends the wait. A terminal that
// answers nothing gets the time-out; the queries are strings and SGRs that
// show nothing, and the screen is cleared before the first picture.
//
// The answers decide where they speak: a DA1 reply decides the pictures
// (kitty where the kitty query is answered OK, sixels where a 4 is among
// DA1's parameters, else symbols); the SGR reports raise the colours. What
// the terminal does not answer stays as the environment says (detect_caps),
// and so does everything where the user asked for no colour (NO_COLOR).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/terminal/terminal_layout.h"

namespace flackershow {

// How long the start waits for the DA1 reply.
inline constexpr int probe_timeout_ms = 200;

// The queries, DA1 last; `colours` false leaves out the colour probe (the
// user asked for no colour).
std::string probe_queries(bool colours);

class ProbeReplies {
 public:
  // Takes in bytes read from the terminal: replies, and keys typed meanwhile
  // (which the key decoder gets as well, and drops the replies).
  void feed(std::span<const std::uint8_t> bytes);

  // The DA1 reply has come: every earlier query has been answered or never
  // will be.
  bool done() const { return da1_; }

  // `environment` corrected by the answers, as above.
  TerminalCaps apply(TerminalCaps environment) const;

 private:
  void take(std::uint8_t byte);
  void take_csi(std::uint8_t byte);
  void take_string(std::uint8_t byte);
  void finish_da1();
  void finish_string();
  void finish_sgr_report(const std::vector<int>& numbers);

  enum class State { ground, escape, csi, string, string_escape };
  State state_ = State::ground;
  char introducer_ = 0;
  std::string body_;
  bool da1_ = false, sixels_ = false, kitty_ = false, palette_ = false;
  bool direct_ = false, indexed_ = false;
};

}  // namespace flackershow
