// Win32 keyboard messages as PC key presses, through the one PC key table
// and the window key rules (hosts/common/window_keys.h). Plain C++: the
// virtual-key codes are Windows' fixed values, so the translation builds and
// is tested on any system.
//
// Named keys come from key-down messages (WM_KEYDOWN, WM_SYSKEYDOWN): Esc,
// Enter (the keypad's too), Backspace, Tab, F1-F12, the cursor and editing
// keys (also the keypad's with Num Lock off, which Windows reports as those
// keys), and any character key with Ctrl or left Alt. Characters come from
// WM_CHAR, so they follow the layout, Shift and dead keys; the host lets
// Windows make them (TranslateMessage) only for key-downs of kind text. Right
// Alt is AltGr (Windows adds a left Ctrl to it, which is not counted): the
// layout's character is typed. Keys an input method takes and characters sent
// as such (VK_PROCESSKEY, VK_PACKET) are text too. The window's own keys give no PC key:
// Alt+Enter (fullscreen), Pause and Ctrl+Pause (pause), PrintScreen (left to
// Windows, which takes it for its own screenshot).
#pragma once

#include <cstdint>
#include <optional>

#include "hosts/common/window_keys.h"
#include "services/host.h"

namespace flackershow {

// One key-down message as the window sees it.
struct VirtualKey {
  unsigned code = 0;       // the virtual-key code (wParam)
  char32_t unshifted = 0;  // what it types unshifted in the layout (MapVirtualKeyW,
                           // MAPVK_VK_TO_CHAR); 0 for none
};

// Which modifier keys are down (GetKeyState of VK_LSHIFT ... VK_RMENU).
struct KeyboardState {
  bool shift = false;
  bool left_ctrl = false;
  bool right_ctrl = false;
  bool left_alt = false;
  bool right_alt = false;
};

KeyDown translate_virtual_key(const VirtualKey& key, const KeyboardState& state);

// Joins the UTF-16 units of WM_CHAR messages into characters the PC can type.
class CharInput {
 public:
  // One unit; the key it types, if any (none for the first half of a pair).
  std::optional<KeyPress> unit(char16_t unit);

 private:
  char16_t high_ = 0;
};

}  // namespace flackershow
