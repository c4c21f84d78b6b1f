/*
 * Checks the Windows key translation against the SDL one, so that both windows give the program
 * the same key-downs. A row of the first test describes one key twice, as a virtual key with a
 * keyboard state and as an SDL keycode with modifier bits, and the two results must be equal.
 * Equality says nothing about the value itself, so one Esc press is also compared with its literal
 * character and scan code. The second test sends UTF-16 units through a single CharInput, so each
 * line runs on the state the lines before it left.
 */
#include "hosts/win32/win32_keys.h"

#include <gtest/gtest.h>

#include "hosts/sdl/sdl_keys.h"

namespace flackershow {
namespace {

using Kind = KeyDown::Kind;

// Windows' virtual-key codes for the cases below (winuser.h).
constexpr unsigned vk_back = 0x08, vk_tab = 0x09, vk_return = 0x0D, vk_shift = 0x10,
                   vk_control = 0x11, vk_pause = 0x13, vk_escape = 0x1B, vk_space = 0x20,
                   vk_prior = 0x21, vk_home = 0x24, vk_up = 0x26, vk_right = 0x27,
                   vk_snapshot = 0x2C, vk_delete = 0x2E, vk_cancel = 0x03, vk_numpad8 = 0x68,
                   vk_add = 0x6B, vk_f1 = 0x70, vk_f4 = 0x73, vk_f12 = 0x7B, vk_f13 = 0x7C,
                   vk_lmenu = 0xA4, vk_oem_1 = 0xBA, vk_volume_up = 0xAF;

// The five flags go by position: Shift, left Ctrl, right Ctrl, left Alt, right Alt. Reordering the
// fields of KeyboardState would still compile but change what these constants and the state
// written out in the table mean.
constexpr KeyboardState no_modifier{};
constexpr KeyboardState shift{true, false, false, false, false};
constexpr KeyboardState left_ctrl{false, true, false, false, false};
constexpr KeyboardState right_ctrl{false, false, true, false, false};
constexpr KeyboardState left_alt{false, false, false, true, false};
// Right Alt without the added left Ctrl. The table expects it to type like alt_gr, and pairs both
// with the same KMOD_RALT.
constexpr KeyboardState right_alt{false, false, false, false, true};
// AltGr as Windows reports it: right Alt and a left Ctrl it adds.
constexpr KeyboardState alt_gr{false, true, false, false, true};

// The same key with the same modifiers gives the same key-down as in the
// Linux window.
struct SameCase {
  const char* what;
  // The virtual-key code, then its character, or 0 where it has none. Letters carry the capital
  // whatever the state: the A key is {'A', 'A'} with and without Shift.
  VirtualKey key;
  KeyboardState state;
  SDL_Keycode sdl_key;
  // Must name the same modifiers as `state`, with two exceptions. The left Ctrl that comes with
  // AltGr has no bit here, and KMOD_NUM has no flag in `state`: on Windows Num Lock shows in the
  // virtual key itself, vk_numpad8 with it and vk_up without.
  std::uint16_t sdl_mod;
};

TEST(Win32Keys, TheSameKeysAsTheLinuxWindow) {
  const SameCase cases[] = {
      {"Esc", {vk_escape, 0x1B}, no_modifier, SDLK_ESCAPE, KMOD_NONE},
      {"Enter", {vk_return, '\r'}, no_modifier, SDLK_RETURN, KMOD_NONE},
      {"Backspace", {vk_back, '\b'}, no_modifier, SDLK_BACKSPACE, KMOD_NONE},
      {"Shift+Tab", {vk_tab, '\t'}, shift, SDLK_TAB, KMOD_LSHIFT},
      {"F1", {vk_f1, 0}, no_modifier, SDLK_F1, KMOD_NONE},
      {"F12", {vk_f12, 0}, no_modifier, SDLK_F12, KMOD_NONE},
      {"Shift+F1", {vk_f1, 0}, shift, SDLK_F1, KMOD_LSHIFT},
      {"F13", {vk_f13, 0}, no_modifier, SDLK_F13, KMOD_NONE},
      {"Up", {vk_up, 0}, no_modifier, SDLK_UP, KMOD_NONE},
      {"Ctrl+Right", {vk_right, 0}, left_ctrl, SDLK_RIGHT, KMOD_LCTRL},
      {"Home", {vk_home, 0}, no_modifier, SDLK_HOME, KMOD_NONE},
      {"PageUp", {vk_prior, 0}, no_modifier, SDLK_PAGEUP, KMOD_NONE},
      {"Delete", {vk_delete, 0}, no_modifier, SDLK_DELETE, KMOD_NONE},
      {"Alt+Up", {vk_up, 0}, left_alt, SDLK_UP, KMOD_LALT},
      {"a types", {'A', 'A'}, no_modifier, SDLK_a, KMOD_NONE},
      {"Shift+a types", {'A', 'A'}, shift, SDLK_a, KMOD_LSHIFT},
      {"Space types", {vk_space, ' '}, no_modifier, SDLK_SPACE, KMOD_NONE},
      {"Ctrl+A", {'A', 'A'}, left_ctrl, SDLK_a, KMOD_LCTRL},
      {"Ctrl+Z", {'Z', 'Z'}, right_ctrl, SDLK_z, KMOD_RCTRL},
      {"Ctrl+Space", {vk_space, ' '}, left_ctrl, SDLK_SPACE, KMOD_LCTRL},
      {"Ctrl+1 gives no key", {'1', '1'}, left_ctrl, SDLK_1, KMOD_LCTRL},
      {"Alt+X", {'X', 'X'}, left_alt, SDLK_x, KMOD_LALT},
      {"Alt+;", {vk_oem_1, ';'}, left_alt, SDLK_SEMICOLON, KMOD_LALT},
      {"Alt+Space", {vk_space, ' '}, left_alt, SDLK_SPACE, KMOD_LALT},
      {"AltGr+Q types the layout's character", {'Q', 'Q'}, alt_gr, SDLK_q, KMOD_RALT},
      {"right Alt alone is AltGr", {'Q', 'Q'}, right_alt, SDLK_q, KMOD_RALT},
      {"AltGr with right Ctrl is Ctrl",
       {'Q', 'Q'},
       {false, true, true, false, true},
       SDLK_q,
       KMOD_RALT | KMOD_RCTRL},
      {"keypad 8 with Num Lock types", {vk_numpad8, '8'}, no_modifier, SDLK_KP_8, KMOD_NUM},
      {"keypad plus types", {vk_add, '+'}, no_modifier, SDLK_KP_PLUS, KMOD_NONE},
      {"keypad 8 without Num Lock is Up", {vk_up, 0}, no_modifier, SDLK_KP_8, KMOD_NONE},
      {"Alt+Enter", {vk_return, '\r'}, left_alt, SDLK_RETURN, KMOD_LALT},
      {"Pause", {vk_pause, 0}, no_modifier, SDLK_PAUSE, KMOD_NONE},
      {"Ctrl+Pause", {vk_cancel, 0}, left_ctrl, SDLK_PAUSE, KMOD_LCTRL},
      {"PrintScreen", {vk_snapshot, 0}, no_modifier, SDLK_PRINTSCREEN, KMOD_NONE},
      {"Shift alone", {vk_shift, 0}, shift, SDLK_LSHIFT, KMOD_LSHIFT},
      {"Ctrl alone", {vk_control, 0}, left_ctrl, SDLK_LCTRL, KMOD_LCTRL},
      {"left Alt alone", {vk_lmenu, 0}, left_alt, SDLK_LALT, KMOD_LALT},
      {"Alt+F4", {vk_f4, 0}, left_alt, SDLK_F4, KMOD_LALT},
      {"a key without a character", {vk_volume_up, 0}, no_modifier, SDLK_VOLUMEUP, KMOD_NONE},
  };
  for (const SameCase& c : cases) {
    EXPECT_EQ(translate_virtual_key(c.key, c.state), translate_key_down(c.sdl_key, c.sdl_mod))
        << c.what;
  }
  EXPECT_EQ(translate_virtual_key({vk_escape, 0x1B}, no_modifier),
            (KeyDown{Kind::press, {27, 0x01}}));
  // Windows' own: a key an input method takes and a character sent as such
  // bring their characters as WM_CHAR.
  for (unsigned code : {0xE5u, 0xE7u}) {
    EXPECT_EQ(translate_virtual_key({code, 0}, no_modifier), (KeyDown{Kind::text, {}})) << code;
  }
}

TEST(Win32Keys, CharactersFromUtf16Units) {
  CharInput input;
  EXPECT_EQ(input.unit(u'a'), (KeyPress{'a', 0x1E}));
  EXPECT_EQ(input.unit(u'~'), (KeyPress{'~', 0x29}));
  EXPECT_EQ(input.unit(u'\u00e4'), (KeyPress{0x84, 0}));  // code page 437's a-umlaut
  EXPECT_EQ(input.unit(u'\u20ac'), std::nullopt);         // no euro sign in code page 437
  // A character outside the first plane comes as two units; the PC has none.
  EXPECT_EQ(input.unit(char16_t{0xD83D}), std::nullopt);
  // D83D and DD6F together are 0x10000 + 0x3D * 0x400 + 0x16F = U+1F56F. This unit completes the
  // pair, so the DC00 that follows counts as a lone half.
  EXPECT_EQ(input.unit(char16_t{0xDD6F}), std::nullopt);
  // A lone second half, then an ordinary character.
  EXPECT_EQ(input.unit(char16_t{0xDC00}), std::nullopt);
  // A stray half must not swallow or alter the character after it.
  EXPECT_EQ(input.unit(u' '), (KeyPress{' ', 0x39}));
}

}  // namespace
}  // namespace flackershow
