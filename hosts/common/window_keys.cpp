/*
 * Translates window key events into PC key presses. Named keys, and character keys with left Alt
 * or Ctrl, are looked up in the key table at key-down; other character keys are left as text,
 * whose typed character goes through press_for_code_point().
 */
#include "hosts/common/window_keys.h"

#include "hosts/common/pc_keys.h"
#include "picture/font_8x14.h"

namespace flackershow {
namespace {

// Both a key missing from the table and a combination without a code end as Kind::none.
KeyDown pressed(const PcKey* key, Modifier modifier) {
  if (key == nullptr) return {};
  auto code = press(*key, modifier);
  if (!code) return {};
  return {KeyDown::Kind::press, *code};
}

// A character key's entry in the table, by its unshifted character.
const PcKey* character_key(char32_t unshifted) {
  if (unshifted == ' ') return find_pc_key("space");
  if (unshifted < 33 || unshifted > 126) return nullptr;
  const char name = static_cast<char>(unshifted);
  return find_pc_key(std::string_view(&name, 1));
}

}  // namespace

KeyDown named_key_down(std::string_view name, const HeldModifiers& held) {
  const Modifier modifier = held.alt     ? Modifier::alt
                            : held.ctrl  ? Modifier::ctrl
                            : held.shift ? Modifier::shift
                                         : Modifier::none;
  return pressed(find_pc_key(name), modifier);
}

KeyDown character_key_down(char32_t unshifted, const HeldModifiers& held) {
  if (held.left_alt || held.ctrl) {
    // Left Alt wins when Ctrl is held too.
    return pressed(character_key(unshifted), held.left_alt ? Modifier::alt : Modifier::ctrl);
  }
  return {KeyDown::Kind::text, {}};
}

std::optional<KeyPress> press_for_code_point(char32_t character) {
  if (character >= 32 && character <= 126) {
    return press_for_character(static_cast<char>(character));
  }
  // Control characters and 127 have no press here.
  if (character < 128) return std::nullopt;
  for (int byte = 128; byte < 256; ++byte) {
    // For example, U+00E9 is found at byte 130 and gives character 130.
    if (cp437_code_points[byte] == character) return KeyPress{static_cast<std::uint8_t>(byte), 0};
  }
  return std::nullopt;
}

}  // namespace flackershow
