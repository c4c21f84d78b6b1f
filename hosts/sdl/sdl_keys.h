// SDL keyboard events as PC key presses, through the one PC key table.
//
// Characters come from text-input events, so they follow the keyboard layout
// and Shift: ASCII with the scan code of its US key, other characters as their
// code page 437 byte with scan code 0. Named keys come from key-down events:
// Esc, Enter, Backspace, Tab, F1-F12, the cursor and editing keys (also the
// keypad's with Num Lock off), and any key with Ctrl or Alt (Ctrl+letter 1-26,
// Alt+letter 0 + scan code). Right Alt on a character key is AltGr: the layout's
// character is typed. The window's own keys give no PC key: Alt+Enter
// (fullscreen), PrintScreen (screenshot) and Pause.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "hosts/common/window_keys.h"
#include "services/host.h"

namespace flackershow {

// A key-down event of SDL key `key` with modifier state `mod` (SDL_Keymod).
KeyDown translate_key_down(SDL_Keycode key, std::uint16_t mod);

// One typed character (a Unicode code point), if the PC can type it.
inline std::optional<KeyPress> translate_character(char32_t character) {
  return press_for_code_point(character);
}

// The presses of one text-input event, in order.
struct TypedKeys {
  std::array<KeyPress, SDL_TEXTINPUTEVENT_TEXT_SIZE> keys{};
  int count = 0;
};

// Merges the two event streams in the order SDL delivers them (a key-down,
// then the text it typed). The text after a key-down that is a key of its own
// (Ctrl+A, Alt+X) is that key's and is dropped.
class KeyInput {
 public:
  KeyDown key_down(SDL_Keycode key, std::uint16_t mod);
  // `utf8`: the text of a text-input event; malformed bytes are skipped.
  TypedKeys text(std::string_view utf8);
  // Drops the text of the last key-down too (the key that ended a pause).
  void claim_text() { text_claimed_ = true; }

 private:
  bool text_claimed_ = false;
};

}  // namespace flackershow
