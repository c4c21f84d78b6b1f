// Terminal input bytes as PC key presses, through the one PC key table.
//
// Understood: printable ASCII (with the scan code of its US key), Enter (CR or
// LF), Backspace (DEL or BS), Tab, Ctrl+letter (1-26) and Ctrl+2 \ ] 6 -, a lone
// Esc, Alt+key as Esc followed by the key, F1-F12 and the cursor and editing
// keys in their xterm (CSI and SS3, with modifiers ;2 to ;8), VT220 (CSI n ~)
// and Linux console (CSI [ A to E for F1-F5) forms, and the terminal's answer
// to a query for synchronized output (DEC mode 2026). The terminal's other
// answers (device attributes; DCS, APC and OSC strings, up to BEL or ST) are
// dropped; Esc P, Esc _ and Esc ] with nothing after them before the time-out
// are Alt+P, Alt+_ and Alt+].
//
// A lone Esc is told apart from the start of a sequence by time: the bytes of
// an unfinished sequence wait in the decoder until more arrive or
// `escape_timeout_ms` has passed since the last byte; then expire() turns a
// lone Esc into the Esc key, Esc [ and Esc O into Alt+[ and Alt+O, and drops
// anything else. Unknown or malformed sequences and characters outside ASCII
// are dropped whole, never delivered as stray characters. Presses wait in a
// queue of `queue_capacity`; when it is full, a new press drops the oldest.
// Memory is fixed: a sequence longer than `sequence_capacity` bytes is read to
// its end and dropped.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "hosts/common/pc_keys.h"
#include "services/host.h"
#include "services/key_ring.h"

namespace flackershow {

class KeyDecoder {
 public:
  static constexpr int escape_timeout_ms = 40;
  static constexpr std::size_t queue_capacity = 64;
  static constexpr std::size_t sequence_capacity = 32;

  // Decodes bytes read at `now_ms` (milliseconds of a steady clock). A sequence
  // left unfinished for longer than the timeout is resolved first.
  void feed(std::span<const std::uint8_t> bytes, std::int64_t now_ms);

  // Resolves an unfinished sequence whose timeout has run out by `now_ms`.
  void expire(std::int64_t now_ms);

  // When expire() will resolve the unfinished sequence, if there is one.
  std::optional<std::int64_t> deadline() const;

  // The oldest press not yet taken.
  std::optional<KeyPress> take();
  bool has_key() const { return !queue_.empty(); }

  // The terminal has answered that it knows synchronized output.
  bool synchronized_output() const { return synchronized_output_; }

 private:
  enum class State { ground, escape, csi, csi_linux, ss3, utf8, string, string_escape };

  void process(std::uint8_t byte);
  void ground(std::uint8_t byte);
  void escape(std::uint8_t byte);
  void csi(std::uint8_t byte);
  void csi_linux(std::uint8_t byte);
  void ss3(std::uint8_t byte);
  void utf8(std::uint8_t byte);
  void string(std::uint8_t byte);
  void string_escape(std::uint8_t byte);
  void finish_csi(std::uint8_t final_byte);
  void finish_ss3(std::uint8_t final_byte);
  void collect(std::uint8_t byte);
  void push(std::optional<KeyPress> key);

  State state_ = State::ground;
  std::array<std::uint8_t, sequence_capacity> sequence_{};
  std::size_t length_ = 0;
  bool overflow_ = false;
  int utf8_left_ = 0;
  std::uint8_t string_introducer_ = 0;
  std::int64_t last_byte_ms_ = 0;

  KeyRing<queue_capacity> queue_;
  bool synchronized_output_ = false;
};

}  // namespace flackershow
