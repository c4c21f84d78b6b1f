// The web page's keys: KeyboardEvent.code and modifiers through the PC key table.
#include "hosts/web/web_keys.h"

#include <gtest/gtest.h>

namespace flackershow {
namespace {

using Kind = WebKey::Kind;

TEST(WebKeys, CodesAndModifiersAsPcKeys) {
  struct Case {
    const char* code;
    unsigned modifiers;
    KeyPress press;
  };
  const Case cases[] = {
      {"Space", 0, {32, 0x39}},
      {"Escape", 0, {27, 0x01}},
      {"Enter", 0, {13, 0x1C}},
      {"NumpadEnter", 0, {13, 0x1C}},
      {"KeyA", 0, {'a', 0x1E}},
      {"KeyA", web_shift, {'A', 0x1E}},
      {"KeyA", web_caps_lock, {'A', 0x1E}},
      {"KeyA", web_caps_lock | web_shift, {'a', 0x1E}},
      {"Digit1", 0, {'1', 0x02}},
      {"Digit1", web_shift, {'!', 0x02}},
      {"Digit1", web_caps_lock, {'1', 0x02}},  // Caps Lock leaves digits alone
      {"Minus", web_shift, {'_', 0x0C}},
      {"Semicolon", web_shift, {':', 0x27}},
      {"Backslash", 0, {'\\', 0x2B}},
      {"ArrowUp", 0, {224, 72}},
      {"ArrowUp", web_shift, {224, 72}},
      {"Delete", 0, {224, 83}},
      {"Numpad7", 0, {224, 0x47}},  // Num Lock off: Home
      {"Numpad7", web_num_lock, {'7', 0x08}},
      {"NumpadDecimal", 0, {224, 83}},
      {"NumpadDecimal", web_num_lock, {'.', 0x34}},
      {"NumpadAdd", 0, {'+', 0x0D}},
      {"NumpadMultiply", web_num_lock, {'*', 0x09}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.code << " " << c.modifiers);
    EXPECT_EQ(translate_web_key(c.code, c.modifiers), (WebKey{Kind::press, c.press}));
  }
}

// Every combination with Ctrl, Alt or Meta, every function key and Tab: the
// browser's shortcuts (find, print, save, bookmark, zoom, find again, caret
// browsing, the address bar, history, downloads, source, open, search, select
// all, copy, the consoles, reload, tabs) and the focus.
TEST(WebKeys, TheBrowsersOwnKeysStayTheBrowsers) {
  struct Case {
    const char* code;
    unsigned modifiers;
  };
  const Case cases[] = {
      {"KeyF", web_ctrl},
      {"KeyP", web_ctrl},
      {"KeyS", web_ctrl},
      {"KeyD", web_ctrl},
      {"Minus", web_ctrl},
      {"Equal", web_ctrl},
      {"KeyG", web_ctrl},
      {"F3", 0},
      {"F6", 0},
      {"F7", 0},
      {"KeyD", web_alt},
      {"KeyH", web_ctrl},
      {"KeyJ", web_ctrl},
      {"KeyU", web_ctrl},
      {"KeyO", web_ctrl},
      {"KeyK", web_ctrl},
      {"KeyE", web_ctrl},
      {"KeyA", web_ctrl},
      {"KeyC", web_ctrl},
      {"KeyK", web_ctrl | web_shift},
      {"F5", 0},
      {"KeyR", web_ctrl},
      {"F11", 0},
      {"F12", 0},
      {"F1", web_shift},
      {"F10", web_alt},
      {"F24", 0},
      {"KeyI", web_ctrl | web_shift},
      {"Tab", 0},
      {"Tab", web_shift},
      {"Tab", web_ctrl},
      {"ArrowLeft", web_alt},
      {"ArrowLeft", web_ctrl},
      {"Digit1", web_ctrl},
      {"KeyA", web_meta},
      {"Space", web_meta},
      {"Space", web_ctrl},
      {"Enter", web_ctrl | web_alt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.code << " " << c.modifiers);
    EXPECT_EQ(translate_web_key(c.code, c.modifiers).kind, Kind::browser);
  }
  // The same keys without those modifiers are the program's.
  EXPECT_EQ(translate_web_key("KeyF", 0).kind, Kind::press);
  EXPECT_EQ(translate_web_key("KeyF", web_shift).kind, Kind::press);
  EXPECT_EQ(translate_web_key("Minus", 0).kind, Kind::press);
}

TEST(WebKeys, KeysWithoutAPcKey) {
  for (const char* code : {"ShiftLeft", "ControlRight", "AltLeft", "MetaLeft", "CapsLock",
                           "NumLock", "PrintScreen", "Pause", "ContextMenu", "IntlBackslash",
                           "AudioVolumeUp", "Numpad5", "", "Key", "KeyAB", "Digit", "keya"}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(translate_web_key(code, 0).kind, Kind::none);
  }
}

TEST(WebKeys, AltEnterIsFullscreen) {
  EXPECT_EQ(translate_web_key("Enter", web_alt).kind, Kind::fullscreen);
  EXPECT_EQ(translate_web_key("NumpadEnter", web_alt | web_shift).kind, Kind::fullscreen);
}

}  // namespace
}  // namespace flackershow
