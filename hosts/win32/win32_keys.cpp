#include "hosts/win32/win32_keys.h"

#include <algorithm>
#include <string_view>

namespace flackershow {
namespace {

// Windows' virtual-key codes (winuser.h).
enum Vk : unsigned {
  vk_cancel = 0x03,  // Ctrl+Pause
  vk_back = 0x08,
  vk_tab = 0x09,
  vk_return = 0x0D,
  vk_shift = 0x10,
  vk_control = 0x11,
  vk_menu = 0x12,
  vk_pause = 0x13,
  vk_capital = 0x14,
  vk_escape = 0x1B,
  vk_prior = 0x21,
  vk_next = 0x22,
  vk_end = 0x23,
  vk_home = 0x24,
  vk_left = 0x25,
  vk_up = 0x26,
  vk_right = 0x27,
  vk_down = 0x28,
  vk_snapshot = 0x2C,
  vk_insert = 0x2D,
  vk_delete = 0x2E,
  vk_lwin = 0x5B,
  vk_rwin = 0x5C,
  vk_numpad0 = 0x60,
  vk_divide = 0x6F,  // the keypad's typing keys run from vk_numpad0 to here
  vk_f1 = 0x70,
  vk_numlock = 0x90,
  vk_scroll = 0x91,
  vk_lshift = 0xA0,
  vk_rmenu = 0xA5,       // the left and right Shift, Ctrl and Alt run from vk_lshift to here
  vk_processkey = 0xE5,  // a key an input method takes
  vk_packet = 0xE7,      // a character sent as such (on-screen keyboards, SendInput)
};

struct NamedKey {
  unsigned code;
  std::string_view name;
};

constexpr NamedKey named_keys[] = {
    {vk_escape, "esc"},  {vk_return, "enter"}, {vk_back, "backspace"}, {vk_tab, "tab"},
    {vk_home, "home"},   {vk_up, "up"},        {vk_prior, "pgup"},     {vk_left, "left"},
    {vk_right, "right"}, {vk_end, "end"},      {vk_down, "down"},      {vk_next, "pgdn"},
    {vk_insert, "ins"},  {vk_delete, "del"},
};

constexpr std::string_view function_keys[] = {"f1", "f2", "f3", "f4",  "f5",  "f6",
                                              "f7", "f8", "f9", "f10", "f11", "f12"};

constexpr unsigned modifier_keys[] = {vk_shift, vk_control, vk_menu,    vk_capital,
                                      vk_lwin,  vk_rwin,    vk_numlock, vk_scroll};

bool is_modifier(unsigned code) {
  return (code >= vk_lshift && code <= vk_rmenu) ||
         std::find(std::begin(modifier_keys), std::end(modifier_keys), code) !=
             std::end(modifier_keys);
}

std::optional<std::string_view> name_of(unsigned code) {
  if (code >= vk_f1 && code < vk_f1 + std::size(function_keys)) return function_keys[code - vk_f1];
  for (const NamedKey& named : named_keys) {
    if (named.code == code) return named.name;
  }
  return std::nullopt;
}

char32_t lower(char32_t c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

}  // namespace

KeyDown translate_virtual_key(const VirtualKey& key, const KeyboardState& state) {
  // AltGr comes as right Alt with a left Ctrl Windows adds: only a right Ctrl
  // counts beside it.
  const bool ctrl = state.right_ctrl || (state.left_ctrl && !state.right_alt);
  const bool alt = state.left_alt || state.right_alt;
  const HeldModifiers held{state.shift, ctrl, alt, state.left_alt};

  if (alt && key.code == vk_return) return {KeyDown::Kind::fullscreen, {}};
  if (key.code == vk_snapshot) return {KeyDown::Kind::screenshot, {}};
  if (key.code == vk_pause || key.code == vk_cancel) return {KeyDown::Kind::pause, {}};
  if (is_modifier(key.code)) return {KeyDown::Kind::modifier, {}};
  if (const auto name = name_of(key.code)) return named_key_down(*name, held);
  // The keypad's digits, point and operators with Num Lock on type their
  // character.
  if (key.code >= vk_numpad0 && key.code <= vk_divide) return {KeyDown::Kind::text, {}};
  // Characters from an input method or sent as characters come as WM_CHAR.
  if (key.code == vk_processkey || key.code == vk_packet) return {KeyDown::Kind::text, {}};
  if (key.unshifted == 0) return {};
  return character_key_down(lower(key.unshifted), held);
}

std::optional<KeyPress> CharInput::unit(char16_t unit) {
  if (unit >= 0xD800 && unit < 0xDC00) {
    high_ = unit;
    return std::nullopt;
  }
  char32_t character = unit;
  if (unit >= 0xDC00 && unit < 0xE000) {
    if (high_ == 0) return std::nullopt;
    character = 0x10000 + ((static_cast<char32_t>(high_) - 0xD800) << 10) + (unit - 0xDC00);
  }
  high_ = 0;
  return press_for_code_point(character);
}

}  // namespace flackershow
