// The one reader of what a terminal sends: its bytes cut into tokens (a
// character, Alt+character, a lone Esc, a CSI or SS3 sequence, a Linux console
// function key, a DCS, APC or OSC string), which the keys (terminal_keys.h)
// and the replies to the program's queries (terminal_probe.h) both read.
//
// - A string ends with BEL, ST (Esc \ or the byte 0x9C) or an Esc that is not
//   followed by a backslash (as rxvt-unicode ends its answers): that Esc then
//   begins the next sequence, unless it is followed by another Esc, which
//   does.
// - A lone Esc is told apart from the start of a sequence by time: an
//   unfinished sequence waits until more bytes come or `wait_ms` has passed
//   since the last byte. Then expire() makes a lone Esc the Esc token, Esc [
//   and Esc O, and Esc P, Esc _ and Esc ] with nothing after them, Alt+[,
//   Alt+O, Alt+P, Alt+_ and Alt+]; a string cut off by the wait after its
//   closing Esc is a whole string; anything else is dropped.
// - Malformed sequences, a sequence longer than `body_capacity` and
//   characters outside ASCII are dropped whole, never cut into characters.
// Memory is fixed; nothing is allocated.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace flackershow {

enum class TokenKind {
  character,  // `byte`: ASCII, control bytes included (never Esc)
  alt,        // Esc and then `byte`
  escape,     // a lone Esc
  csi,        // Esc [ `body` `byte`: parameters and intermediates, then the final byte
  ss3,        // Esc O `body` `byte`
  linux_key,  // Esc [ [ `byte`
  string,     // `byte` (P, _ or ]) and `body`, its contents
};

struct Token {
  TokenKind kind;
  std::uint8_t byte;
  std::span<const std::uint8_t> body;
};

// Takes the tokens as they are read.
class TokenSink {
 public:
  virtual void take(const Token& token) = 0;

 protected:
  ~TokenSink() = default;
};

class EscapeTokenizer {
 public:
  static constexpr std::size_t body_capacity = 256;

  // Cuts bytes read at `now_ms` (a steady clock's milliseconds) into tokens.
  // A sequence left unfinished for longer than `wait_ms` is resolved first.
  void feed(std::span<const std::uint8_t> bytes, std::int64_t now_ms, int wait_ms, TokenSink& sink);

  // Resolves an unfinished sequence whose wait has run out by `now_ms`.
  void expire(std::int64_t now_ms, int wait_ms, TokenSink& sink);

  // When expire() will resolve the unfinished sequence, if there is one.
  std::optional<std::int64_t> deadline(int wait_ms) const;

 private:
  enum class State { ground, escape, csi, csi_linux, ss3, utf8, string, string_escape };

  void process(std::uint8_t byte, TokenSink& sink);
  void ground(std::uint8_t byte, TokenSink& sink);
  void escape(std::uint8_t byte, TokenSink& sink);
  void csi(std::uint8_t byte, TokenSink& sink);
  void csi_linux(std::uint8_t byte, TokenSink& sink);
  void ss3(std::uint8_t byte, TokenSink& sink);
  void utf8(std::uint8_t byte, TokenSink& sink);
  void string(std::uint8_t byte, TokenSink& sink);
  void string_escape(std::uint8_t byte, TokenSink& sink);
  void start(State state);
  void collect(std::uint8_t byte);
  void emit(TokenKind kind, std::uint8_t byte, TokenSink& sink);

  State state_ = State::ground;
  std::array<std::uint8_t, body_capacity> body_{};
  std::size_t length_ = 0;
  bool overflow_ = false;
  int utf8_left_ = 0;
  std::uint8_t introducer_ = 0;
  std::int64_t last_byte_ms_ = 0;
};

}  // namespace flackershow
