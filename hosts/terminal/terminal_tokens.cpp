#include "hosts/terminal/terminal_tokens.h"

namespace flackershow {
namespace {

constexpr std::uint8_t esc = 0x1B;
constexpr std::uint8_t bel = 0x07;
constexpr std::uint8_t c1_st = 0x9C;

}  // namespace

void EscapeTokenizer::feed(std::span<const std::uint8_t> bytes, std::int64_t now_ms, int wait_ms,
                           TokenSink& sink) {
  if (bytes.empty()) return;
  expire(now_ms, wait_ms, sink);
  for (std::uint8_t byte : bytes) process(byte, sink);
  last_byte_ms_ = now_ms;
}

std::optional<std::int64_t> EscapeTokenizer::deadline(int wait_ms) const {
  if (state_ == State::ground) return std::nullopt;
  return last_byte_ms_ + wait_ms;
}

void EscapeTokenizer::expire(std::int64_t now_ms, int wait_ms, TokenSink& sink) {
  std::optional<std::int64_t> due = deadline(wait_ms);
  if (!due || now_ms < *due) return;
  const State state = state_;
  state_ = State::ground;
  const bool alone = length_ == 0 && !overflow_;
  switch (state) {
    case State::escape:
      emit(TokenKind::escape, esc, sink);
      break;
    case State::csi:
      if (alone) emit(TokenKind::alt, '[', sink);
      break;
    case State::ss3:
      if (alone) emit(TokenKind::alt, 'O', sink);
      break;
    case State::string:
      if (alone) emit(TokenKind::alt, introducer_, sink);
      break;
    case State::string_escape:  // ended by a lone Esc
      if (!overflow_) emit(TokenKind::string, introducer_, sink);
      break;
    default:
      break;
  }
}

void EscapeTokenizer::emit(TokenKind kind, std::uint8_t byte, TokenSink& sink) {
  sink.take(Token{kind, byte, std::span<const std::uint8_t>(body_.data(), length_)});
}

void EscapeTokenizer::start(State state) {
  state_ = state;
  length_ = 0;
  overflow_ = false;
}

void EscapeTokenizer::collect(std::uint8_t byte) {
  if (length_ < body_capacity) {
    body_[length_++] = byte;
  } else {
    overflow_ = true;
  }
}

void EscapeTokenizer::process(std::uint8_t byte, TokenSink& sink) {
  switch (state_) {
    case State::ground:
      return ground(byte, sink);
    case State::escape:
      return escape(byte, sink);
    case State::csi:
      return csi(byte, sink);
    case State::csi_linux:
      return csi_linux(byte, sink);
    case State::ss3:
      return ss3(byte, sink);
    case State::utf8:
      return utf8(byte, sink);
    case State::string:
      return string(byte, sink);
    case State::string_escape:
      return string_escape(byte, sink);
  }
}

void EscapeTokenizer::csi(std::uint8_t byte, TokenSink& sink) {
  if (byte == '[' && length_ == 0 && !overflow_) {
    state_ = State::csi_linux;
  } else if (byte >= 0x20 && byte <= 0x3F) {
    collect(byte);
  } else if (byte >= 0x40 && byte <= 0x7E) {
    state_ = State::ground;
    if (!overflow_) emit(TokenKind::csi, byte, sink);
  } else {
    state_ = State::ground;  // malformed: the sequence is dropped
    ground(byte, sink);
  }
}

void EscapeTokenizer::csi_linux(std::uint8_t byte, TokenSink& sink) {
  state_ = State::ground;
  if (byte >= 0x40 && byte <= 0x7E) {
    emit(TokenKind::linux_key, byte, sink);
  } else if (byte < 0x20 || byte > 0x7E) {
    ground(byte, sink);
  }
}

void EscapeTokenizer::ss3(std::uint8_t byte, TokenSink& sink) {
  if (byte >= 0x30 && byte <= 0x3F) {
    collect(byte);
  } else if (byte >= 0x40 && byte <= 0x7E) {
    state_ = State::ground;
    if (!overflow_) emit(TokenKind::ss3, byte, sink);
  } else {
    state_ = State::ground;
    ground(byte, sink);
  }
}

void EscapeTokenizer::utf8(std::uint8_t byte, TokenSink& sink) {
  if (byte >= 0x80 && byte <= 0xBF) {
    if (--utf8_left_ == 0) state_ = State::ground;  // a character the PC cannot type
  } else {
    state_ = State::ground;
    ground(byte, sink);
  }
}

void EscapeTokenizer::string(std::uint8_t byte, TokenSink& sink) {
  if (byte == bel || byte == c1_st) {
    state_ = State::ground;
    if (!overflow_) emit(TokenKind::string, introducer_, sink);
  } else if (byte == esc) {
    state_ = State::string_escape;
  } else {
    collect(byte);
  }
}

// The Esc ended the string; unless it was ST's, it begins what follows (and
// of two Esc, the second does).
void EscapeTokenizer::string_escape(std::uint8_t byte, TokenSink& sink) {
  state_ = State::ground;
  if (!overflow_) emit(TokenKind::string, introducer_, sink);
  if (byte == esc) {
    state_ = State::escape;
  } else if (byte != '\\') {
    state_ = State::escape;
    escape(byte, sink);
  }
}

void EscapeTokenizer::ground(std::uint8_t byte, TokenSink& sink) {
  if (byte == esc) {
    state_ = State::escape;
  } else if (byte < 0x80) {
    emit(TokenKind::character, byte, sink);
  } else if (byte >= 0xC2 && byte <= 0xF4) {
    state_ = State::utf8;
    utf8_left_ = byte < 0xE0 ? 1 : byte < 0xF0 ? 2 : 3;
  }
  // Other bytes above 127 are no character: dropped.
}

void EscapeTokenizer::escape(std::uint8_t byte, TokenSink& sink) {
  if (byte == '[') {
    start(State::csi);
  } else if (byte == 'O') {
    start(State::ss3);
  } else if (byte == 'P' || byte == '_' || byte == ']') {
    start(State::string);
    introducer_ = byte;
  } else if (byte == esc) {
    emit(TokenKind::escape, esc, sink);  // Esc twice: the first one was a key of its own
  } else if (byte < 0x80) {
    state_ = State::ground;
    emit(TokenKind::alt, byte, sink);
  } else {
    state_ = State::ground;
    ground(byte, sink);
  }
}

}  // namespace flackershow
