/*
 * Passes bytes and expiries to the tokenizer with the wait in force on entry, through a
 * short-lived sink that feeds replies before keys.
 */
#include "hosts/terminal/terminal_input.h"

namespace flackershow {

void TerminalInput::feed(std::span<const std::uint8_t> bytes, std::int64_t now_ms) {
  Both both(keys_, replies_);
  tokens_.feed(bytes, now_ms, wait_ms(), both);
}

void TerminalInput::expire(std::int64_t now_ms) {
  Both both(keys_, replies_);
  tokens_.expire(now_ms, wait_ms(), both);
}

std::optional<std::int64_t> TerminalInput::deadline() const { return tokens_.deadline(wait_ms()); }

}  // namespace flackershow
