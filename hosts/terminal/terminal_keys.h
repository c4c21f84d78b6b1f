// The keys among the tokens of what the terminal sends (terminal_tokens.h),
// as PC key presses, through the one PC key table.
//
// Understood: printable ASCII (with the scan code of its US key), Enter (CR or
// LF), Backspace (DEL or BS), Tab, Ctrl+letter (1-26) and Ctrl+2 \ ] 6 -, a lone
// Esc, Alt+key as Esc followed by the key, F1-F12 and the cursor and editing
// keys in their xterm (CSI and SS3, with modifiers ;2 to ;8), VT220 (CSI n ~)
// and Linux console (CSI [ A to E for F1-F5) forms. Strings (DCS, APC, OSC)
// and sequences with a private marker are the terminal's answers, never keys;
// unknown sequences are dropped. Presses wait in a queue of `queue_capacity`;
// when it is full, a new press drops the oldest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "hosts/common/pc_keys.h"
#include "hosts/terminal/terminal_tokens.h"
#include "services/host.h"
#include "services/key_ring.h"

namespace flackershow {

class KeyDecoder final : public TokenSink {
 public:
  static constexpr std::size_t queue_capacity = 64;

  void take(const Token& token) override;

  // The oldest press not yet taken.
  std::optional<KeyPress> pop();
  bool has_key() const { return !queue_.empty(); }

 private:
  void finish_csi(std::span<const std::uint8_t> body, std::uint8_t final_byte);
  void finish_ss3(std::span<const std::uint8_t> body, std::uint8_t final_byte);
  void push(std::optional<KeyPress> key);

  KeyRing<queue_capacity> queue_;
};

}  // namespace flackershow
