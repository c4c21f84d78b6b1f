// What a key means in a window, whatever the window system: the kinds of
// key-down, the PC key of a named or a character key with the modifiers held,
// and a typed character, all through the one PC key table (pc_keys.h). Each
// window host maps its own key codes to these; the rules are the same.
#pragma once

#include <optional>
#include <string_view>

#include "services/host.h"

namespace flackershow {

// What one key-down event stands for.
struct KeyDown {
  enum class Kind {
    text,        // a character key: the character it types carries the key
    press,       // a PC key of its own: `press`
    fullscreen,  // Alt+Enter
    screenshot,  // PrintScreen, with any modifier
    pause,       // Pause (Ctrl+Pause too)
    modifier,    // Shift, Ctrl, Alt, the locks and the like alone
    none,        // any other key without a PC key (Ctrl+1, F13, ...)
  };
  Kind kind = Kind::none;
  KeyPress press{};
  bool operator==(const KeyDown&) const = default;
};

// The modifiers held with a key. `alt` is either Alt key; `left_alt` the left
// one only (the right one alone is AltGr, which leaves characters to the
// layout).
struct HeldModifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool left_alt = false;
};

// A key the PC key table names ("esc", "enter", "f1", "up", ...) pressed with
// `held`: Alt over Ctrl over Shift, as the PC reports them; none where the
// combination gives no key.
KeyDown named_key_down(std::string_view name, const HeldModifiers& held);

// A key whose unshifted character in the keyboard layout is `unshifted`.
// With left Alt or Ctrl it is a PC key of its own (Ctrl+letter 1-26, Alt+letter
// 0 + scan code), if the table has the character's key; otherwise it types
// its character (text).
KeyDown character_key_down(char32_t unshifted, const HeldModifiers& held);

// One typed character (a Unicode code point), if the PC can type it: ASCII
// with the scan code of its US key, other characters as their code page 437
// byte with scan code 0.
std::optional<KeyPress> press_for_code_point(char32_t character);

}  // namespace flackershow
