// What the terminal sends, read once: its bytes cut into tokens
// (terminal_tokens.h), which go both to the keys (terminal_keys.h) and to the
// replies to the start's queries (terminal_probe.h). No reply ever becomes a
// key, however it ends and however late or cut up it comes: from
// expect_replies() until the DA1 reply (the last one asked for) has come, an
// unfinished sequence waits `reply_wait_ms` for its rest instead of
// `escape_timeout_ms` (an Esc key typed meanwhile comes that much later).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "hosts/terminal/terminal_keys.h"
#include "hosts/terminal/terminal_probe.h"
#include "hosts/terminal/terminal_tokens.h"

namespace flackershow {

class TerminalInput {
 public:
  static constexpr int escape_timeout_ms = 40;
  static constexpr int reply_wait_ms = 500;

  // The queries have been sent: replies are on their way.
  void expect_replies() { expecting_ = true; }
  bool expecting_replies() const { return expecting_ && !replies_.done(); }

  // Takes in bytes read at `now_ms` (a steady clock's milliseconds).
  void feed(std::span<const std::uint8_t> bytes, std::int64_t now_ms);
  // Resolves an unfinished sequence whose wait has run out by `now_ms`.
  void expire(std::int64_t now_ms);
  // When expire() will resolve the unfinished sequence, if there is one.
  std::optional<std::int64_t> deadline() const;

  // The oldest key press not yet taken.
  std::optional<KeyPress> take() { return keys_.pop(); }
  bool has_key() const { return keys_.has_key(); }

  const ProbeReplies& replies() const { return replies_; }

 private:
  struct Both final : TokenSink {
    KeyDecoder& keys;
    ProbeReplies& replies;
    Both(KeyDecoder& k, ProbeReplies& r) : keys(k), replies(r) {}
    void take(const Token& token) override {
      replies.take(token);
      keys.take(token);
    }
  };

  int wait_ms() const { return expecting_replies() ? reply_wait_ms : escape_timeout_ms; }

  EscapeTokenizer tokens_;
  KeyDecoder keys_;
  ProbeReplies replies_;
  bool expecting_ = false;
};

}  // namespace flackershow
