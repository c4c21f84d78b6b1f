// What the terminal says it can do, asked when the run starts.
//
// The queries, each sent only where it can neither be shown nor kept: a 24-bit
// and a 256-colour background each followed by DECRQSS of the SGR (does the
// terminal keep what it was given?), the kitty graphics query (a one-pixel
// image that is never shown), OSC 4 for one palette colour (can the 16
// colours be set?), DECRQM for synchronized output (DEC mode 2026), the text
// area's size in pixels (CSI 14 t), and last Primary Device Attributes, which
// every terminal answers: its reply ends the wait. What a terminal prints of
// a query it does not know (rxvt-unicode, zutty: the kitty query) is made
// invisible: all of it lands in the screen's last cell, in invisible colours,
// erased right after the queries; inside tmux or GNU
// screen, which would take the kitty query as a title or pass the DCS ones to
// the terminal outside, those are left out.
//
// The replies are tokens of the one reader of the terminal's bytes
// (terminal_tokens.h), which also gives the keys: a DA1 reply decides the
// pictures (kitty where the kitty query is answered OK, sixels where a 4 is
// among DA1's parameters, else symbols); the SGR reports raise the colours.
// What the terminal does not answer stays as the environment says
// (detect_caps), and so does everything where the user asked for no colour
// (NO_COLOR).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "hosts/terminal/terminal_layout.h"
#include "hosts/terminal/terminal_tokens.h"

namespace flackershow {

// How long the start waits for the DA1 reply.
inline constexpr int probe_timeout_ms = 200;

// The queries for a terminal the environment describes so, DA1 last: without
// the colour probe where the user asked for no colour (NO_COLOR), without the
// kitty and DCS queries inside a multiplexer, and hidden by concealing alone
// where there are no colours.
std::string probe_queries(const TerminalCaps& environment);

class ProbeReplies final : public TokenSink {
 public:
  void take(const Token& token) override;

  // The DA1 reply has come: every earlier query has been answered or never
  // will be.
  bool done() const { return da1_; }
  bool sixels() const { return sixels_; }
  bool kitty() const { return kitty_; }
  bool palette() const { return palette_; }
  bool direct_colour() const { return direct_; }
  bool colours_256() const { return indexed_; }
  bool synchronized() const { return synchronized_; }
  // The text area's size in pixels (CSI 14 t); 0 where it was not said.
  int text_pixel_width() const { return text_width_; }
  int text_pixel_height() const { return text_height_; }

  // `environment` corrected by the answers, as above.
  TerminalCaps apply(TerminalCaps environment) const;

 private:
  void finish_csi(std::span<const std::uint8_t> body, std::uint8_t final_byte);
  void finish_string(std::span<const std::uint8_t> body, std::uint8_t introducer);
  void finish_sgr_report(const std::vector<int>& numbers);

  bool da1_ = false, sixels_ = false, kitty_ = false, palette_ = false;
  bool direct_ = false, indexed_ = false, synchronized_ = false;
  int text_width_ = 0, text_height_ = 0;
};

}  // namespace flackershow
