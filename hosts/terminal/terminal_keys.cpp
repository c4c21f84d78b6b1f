#include "hosts/terminal/terminal_keys.h"

#include <string_view>

namespace flackershow {
// The tables the decoder reads its keys from, by the PC key table's names.
namespace {
namespace terminal_keys {

struct ByteKey {
  std::uint8_t byte;
  std::string_view key;
  Modifier modifier = Modifier::none;
};

struct NumberKey {
  int number;
  std::string_view key;
};

// Control bytes (0-31, 127) other than Esc and Ctrl+letter (1-26, which are
// the letters with Ctrl).
constexpr std::array<ByteKey, 10> control = {{
    {0x00, "2", Modifier::ctrl},
    {0x08, "backspace"},
    {0x7F, "backspace"},
    {0x09, "tab"},
    {0x0A, "enter"},
    {0x0D, "enter"},
    {0x1C, "\\", Modifier::ctrl},
    {0x1D, "]", Modifier::ctrl},
    {0x1E, "6", Modifier::ctrl},
    {0x1F, "-", Modifier::ctrl},
}};

// VT220: CSI n ~ (and CSI n ; m ~ with a modifier).
constexpr std::array<NumberKey, 20> vt220 = {{
    {1, "home"}, {2, "ins"}, {3, "del"}, {4, "end"},  {5, "pgup"}, {6, "pgdn"}, {7, "home"},
    {8, "end"},  {11, "f1"}, {12, "f2"}, {13, "f3"},  {14, "f4"},  {15, "f5"},  {17, "f6"},
    {18, "f7"},  {19, "f8"}, {20, "f9"}, {21, "f10"}, {23, "f11"}, {24, "f12"},
}};

// xterm: CSI X, CSI 1 ; m X, SS3 X, SS3 m X.
constexpr std::array<ByteKey, 10> xterm = {{
    {'A', "up"},
    {'B', "down"},
    {'C', "right"},
    {'D', "left"},
    {'F', "end"},
    {'H', "home"},
    {'P', "f1"},
    {'Q', "f2"},
    {'R', "f3"},
    {'S', "f4"},
}};

// The Linux console: CSI [ X.
constexpr std::array<ByteKey, 5> linux_console = {{
    {'A', "f1"},
    {'B', "f2"},
    {'C', "f3"},
    {'D', "f4"},
    {'E', "f5"},
}};

}  // namespace terminal_keys
}  // namespace

namespace {

std::optional<KeyPress> named(std::string_view name, Modifier modifier = Modifier::none) {
  const PcKey* key = find_pc_key(name);
  return key ? press(*key, modifier) : std::nullopt;
}

// The key a control byte (0-31, 127) comes from, and its modifier.
std::optional<terminal_keys::ByteKey> control_key(std::uint8_t byte) {
  for (const terminal_keys::ByteKey& entry : terminal_keys::control) {
    if (entry.byte == byte) return entry;
  }
  static constexpr std::string_view letters[26] = {"a", "b", "c", "d", "e", "f", "g", "h", "i",
                                                   "j", "k", "l", "m", "n", "o", "p", "q", "r",
                                                   "s", "t", "u", "v", "w", "x", "y", "z"};
  if (byte >= 1 && byte <= 26)
    return terminal_keys::ByteKey{byte, letters[byte - 1], Modifier::ctrl};
  return std::nullopt;
}

// The key of `value` in a table, or none.
template <std::size_t N>
std::string_view find_key(const std::array<terminal_keys::ByteKey, N>& table, std::uint8_t value) {
  for (const terminal_keys::ByteKey& entry : table) {
    if (entry.byte == value) return entry.key;
  }
  return {};
}

template <std::size_t N>
std::string_view find_key(const std::array<terminal_keys::NumberKey, N>& table, int value) {
  for (const terminal_keys::NumberKey& entry : table) {
    if (entry.number == value) return entry.key;
  }
  return {};
}

// The table's key that types a printable ASCII character.
const PcKey* key_of_character(std::uint8_t character) {
  std::optional<KeyPress> typed = press_for_character(static_cast<char>(character));
  if (!typed) return nullptr;
  for (const PcKey& key : pc_keys()) {
    if ((key.codes[0] >> 8) == typed->scan) return &key;
  }
  return nullptr;
}

// The press of each ASCII byte on its own and after Esc (Alt), worked out
// from the table once: a flood of input is decoded at memory speed.
struct ByteKeys {
  std::array<std::optional<KeyPress>, 128> plain, alt;
};

const ByteKeys& byte_keys() {
  static const ByteKeys keys = [] {
    ByteKeys k;
    for (int byte = 0; byte < 128; ++byte) {
      const auto b = static_cast<std::uint8_t>(byte);
      if (byte >= 0x20 && byte < 0x7F) {
        k.plain[b] = press_for_character(static_cast<char>(b));
        if (const PcKey* key = key_of_character(b)) k.alt[b] = press(*key, Modifier::alt);
      } else if (std::optional<terminal_keys::ByteKey> control = control_key(b)) {
        k.plain[b] = named(control->key, control->modifier);
        if (control->modifier == Modifier::none) k.alt[b] = named(control->key, Modifier::alt);
      }
    }
    return k;
  }();
  return keys;
}

// xterm's modifier parameter: 1 + (1 shift, 2 alt, 4 ctrl, 8 meta). The PC
// reports Alt over Ctrl over Shift.
std::optional<Modifier> xterm_modifier(int parameter) {
  if (parameter < 1 || parameter > 16) return std::nullopt;
  const int bits = parameter - 1;
  if (bits & (2 | 8)) return Modifier::alt;
  if (bits & 4) return Modifier::ctrl;
  if (bits & 1) return Modifier::shift;
  return Modifier::none;
}

// Up to three decimal parameters separated by ';'. Anything else (private
// markers, sub-parameters, intermediates, more parameters) is not a key.
struct Parameters {
  std::array<int, 3> values{};
  int count = 0;
};

std::optional<Parameters> parse_parameters(std::span<const std::uint8_t> bytes) {
  Parameters result;
  if (bytes.empty()) return result;
  int value = 0;
  for (std::uint8_t byte : bytes) {
    if (byte >= '0' && byte <= '9') {
      value = value * 10 + (byte - '0');
      if (value > 9999) value = 9999;
    } else if (byte == ';') {
      if (result.count == 2) return std::nullopt;
      result.values[result.count++] = value;
      value = 0;
    } else {
      return std::nullopt;
    }
  }
  result.values[result.count++] = value;
  return result;
}

// Parameter i, or `fallback` when it is absent or 0 (as terminals omit it).
int parameter(const Parameters& p, int i, int fallback) {
  return i < p.count && p.values[i] != 0 ? p.values[i] : fallback;
}

}  // namespace

void KeyDecoder::take(const Token& token) {
  switch (token.kind) {
    case TokenKind::character:
      push(byte_keys().plain[token.byte & 0x7F]);
      break;
    case TokenKind::alt:
      push(byte_keys().alt[token.byte & 0x7F]);  // Ctrl+Alt+key has no code
      break;
    case TokenKind::escape:
      push(named("esc"));
      break;
    case TokenKind::csi:
      finish_csi(token.body, token.byte);
      break;
    case TokenKind::ss3:
      finish_ss3(token.body, token.byte);
      break;
    case TokenKind::linux_key:
      if (std::string_view key = find_key(terminal_keys::linux_console, token.byte); !key.empty()) {
        push(named(key));
      }
      break;
    case TokenKind::string:  // the terminal's answers
      break;
  }
}

std::optional<KeyPress> KeyDecoder::pop() { return queue_.pop(); }

void KeyDecoder::push(std::optional<KeyPress> key) {
  if (key) queue_.push(*key);
}

void KeyDecoder::finish_csi(std::span<const std::uint8_t> body, std::uint8_t final_byte) {
  // Replies (private markers such as DA1's ?) are no parameters: no key.
  std::optional<Parameters> p = parse_parameters(body);
  if (!p) return;
  if (final_byte == 'Z' && p->count <= 1) {  // back tab
    push(named("tab", Modifier::shift));
    return;
  }
  std::string_view name;
  if (final_byte == '~') {
    name = find_key(terminal_keys::vt220, parameter(*p, 0, 0));
  } else if (p->count == 0 || parameter(*p, 0, 1) == 1) {
    name = find_key(terminal_keys::xterm, final_byte);
  }
  std::optional<Modifier> modifier = xterm_modifier(parameter(*p, 1, 1));
  if (name.empty() || !modifier || p->count > 2) return;
  push(named(name, *modifier));
}

void KeyDecoder::finish_ss3(std::span<const std::uint8_t> body, std::uint8_t final_byte) {
  std::optional<Parameters> p = parse_parameters(body);
  if (!p || p->count > 2) return;
  // SS3 X, and the modified forms SS3 m X and SS3 1;m X of some terminals.
  std::optional<Modifier> modifier =
      xterm_modifier(p->count == 0 ? 1 : parameter(*p, p->count - 1, 1));
  if (final_byte == 'M') {  // keypad Enter in application mode
    if (modifier) push(named("enter", *modifier));
    return;
  }
  std::string_view name = find_key(terminal_keys::xterm, final_byte);
  if (name.empty() || !modifier) return;
  push(named(name, *modifier));
}

}  // namespace flackershow
