#include "hosts/sdl/sdl_keys.h"

#include <algorithm>

#include "hosts/common/window_keys.h"
#include "utf8/utf8.h"

namespace flackershow {
namespace {

struct NamedKey {
  SDL_Keycode key;
  std::string_view name;
};

// Keys that type no character, by their name in the PC key table.
constexpr NamedKey named_keys[] = {
    {SDLK_ESCAPE, "esc"},     {SDLK_RETURN, "enter"},
    {SDLK_KP_ENTER, "enter"}, {SDLK_BACKSPACE, "backspace"},
    {SDLK_TAB, "tab"},        {SDLK_F1, "f1"},
    {SDLK_F2, "f2"},          {SDLK_F3, "f3"},
    {SDLK_F4, "f4"},          {SDLK_F5, "f5"},
    {SDLK_F6, "f6"},          {SDLK_F7, "f7"},
    {SDLK_F8, "f8"},          {SDLK_F9, "f9"},
    {SDLK_F10, "f10"},        {SDLK_F11, "f11"},
    {SDLK_F12, "f12"},        {SDLK_HOME, "home"},
    {SDLK_UP, "up"},          {SDLK_PAGEUP, "pgup"},
    {SDLK_LEFT, "left"},      {SDLK_RIGHT, "right"},
    {SDLK_END, "end"},        {SDLK_DOWN, "down"},
    {SDLK_PAGEDOWN, "pgdn"},  {SDLK_INSERT, "ins"},
    {SDLK_DELETE, "del"},
};

// The keypad's digit keys and point with Num Lock off.
constexpr NamedKey keypad_keys[] = {
    {SDLK_KP_7, "home"},  {SDLK_KP_8, "up"},       {SDLK_KP_9, "pgup"}, {SDLK_KP_4, "left"},
    {SDLK_KP_6, "right"}, {SDLK_KP_1, "end"},      {SDLK_KP_2, "down"}, {SDLK_KP_3, "pgdn"},
    {SDLK_KP_0, "ins"},   {SDLK_KP_PERIOD, "del"},
};

// Keypad keys that type a character (digits and point only with Num Lock on).
constexpr SDL_Keycode keypad_typing[] = {
    SDLK_KP_DIVIDE,
    SDLK_KP_MULTIPLY,
    SDLK_KP_MINUS,
    SDLK_KP_PLUS,
};

// Keys that only change what others type: they neither reach the program nor
// end a pause.
constexpr SDL_Keycode modifier_keys[] = {
    SDLK_LSHIFT, SDLK_RSHIFT, SDLK_LCTRL, SDLK_RCTRL,    SDLK_LALT,         SDLK_RALT,
    SDLK_LGUI,   SDLK_RGUI,   SDLK_MODE,  SDLK_CAPSLOCK, SDLK_NUMLOCKCLEAR, SDLK_SCROLLLOCK,
};

template <typename T, std::size_t n>
bool contains(const T (&items)[n], T item) {
  return std::find(std::begin(items), std::end(items), item) != std::end(items);
}

template <std::size_t n>
std::optional<std::string_view> lookup(const NamedKey (&keys)[n], SDL_Keycode key) {
  for (const NamedKey& named : keys) {
    if (named.key == key) return named.name;
  }
  return std::nullopt;
}

}  // namespace

KeyDown translate_key_down(SDL_Keycode key, std::uint16_t mod) {
  const bool alt = (mod & KMOD_ALT) != 0;
  const HeldModifiers held{(mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0, alt,
                           (mod & KMOD_LALT) != 0};

  if (alt && (key == SDLK_RETURN || key == SDLK_KP_ENTER)) return {KeyDown::Kind::fullscreen, {}};
  if (key == SDLK_PRINTSCREEN) return {KeyDown::Kind::screenshot, {}};
  if (key == SDLK_PAUSE) return {KeyDown::Kind::pause, {}};
  if (contains(modifier_keys, key)) return {KeyDown::Kind::modifier, {}};
  if (const auto named = lookup(named_keys, key)) return named_key_down(*named, held);

  const bool num_lock = (mod & KMOD_NUM) != 0;
  if (const auto keypad = lookup(keypad_keys, key)) {
    if (!num_lock) return named_key_down(*keypad, held);
    return {KeyDown::Kind::text, {}};
  }
  if (contains(keypad_typing, key)) return {KeyDown::Kind::text, {}};

  // A character key. Left Alt and Ctrl make it a key of its own; Right Alt
  // alone is AltGr and leaves the character to the layout.
  if (held.left_alt || held.ctrl) return character_key_down(static_cast<char32_t>(key), held);
  const bool types_character = (key & SDLK_SCANCODE_MASK) == 0 && key >= 32 && key != 127;
  return {types_character ? KeyDown::Kind::text : KeyDown::Kind::none, {}};
}

KeyDown KeyInput::key_down(SDL_Keycode key, std::uint16_t mod) {
  KeyDown down = translate_key_down(key, mod);
  text_claimed_ = down.kind != KeyDown::Kind::text;
  return down;
}

TypedKeys KeyInput::text(std::string_view utf8) {
  TypedKeys typed;
  if (text_claimed_) return typed;
  std::size_t at = 0;
  while (at < utf8.size() && typed.count < static_cast<int>(typed.keys.size())) {
    const auto point = next_code_point(utf8, at);
    if (!point) continue;
    if (auto key = translate_character(*point)) typed.keys[typed.count++] = *key;
  }
  return typed;
}

}  // namespace flackershow
