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
      {"KeyA", web_ctrl, {1, 0x1E}},
      {"KeyA", web_alt, {0, 0x1E}},
      {"KeyA", web_ctrl | web_alt, {0, 0x1E}},  // Alt before Ctrl, as in the window
      {"Digit1", 0, {'1', 0x02}},
      {"Digit1", web_shift, {'!', 0x02}},
      {"Digit1", web_caps_lock, {'1', 0x02}},  // Caps Lock leaves digits alone
      {"Minus", web_shift, {'_', 0x0C}},
      {"Semicolon", web_shift, {':', 0x27}},
      {"Backslash", 0, {'\\', 0x2B}},
      {"F1", 0, {0, 59}},
      {"F1", web_shift, {0, 84}},
      {"F10", web_alt, {0, 0x71}},
      {"ArrowUp", 0, {224, 72}},
      {"ArrowLeft", web_ctrl, {224, 0x73}},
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

TEST(WebKeys, TheBrowsersOwnKeysStayTheBrowsers) {
  struct Case {
    const char* code;
    unsigned modifiers;
  };
  const Case cases[] = {
      {"F5", 0},
      {"F5", web_ctrl},
      {"KeyR", web_ctrl},
      {"KeyR", web_ctrl | web_shift},
      {"F11", 0},
      {"F12", 0},
      {"KeyI", web_ctrl | web_shift},
      {"KeyJ", web_ctrl | web_shift},
      {"KeyC", web_ctrl | web_shift},
      {"KeyW", web_ctrl},
      {"F4", web_ctrl},
      {"F4", web_alt},
      {"KeyT", web_ctrl},
      {"Tab", web_ctrl},
      {"PageDown", web_ctrl},
      {"ArrowLeft", web_alt},
      {"KeyA", web_meta},
      {"Space", web_meta},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.code << " " << c.modifiers);
    EXPECT_EQ(translate_web_key(c.code, c.modifiers).kind, Kind::browser);
  }
  // The same keys without the browser's modifiers are the program's.
  EXPECT_EQ(translate_web_key("KeyR", 0).kind, Kind::press);
  EXPECT_EQ(translate_web_key("KeyC", web_ctrl).kind, Kind::press);
  EXPECT_EQ(translate_web_key("F4", 0).kind, Kind::press);
  EXPECT_EQ(translate_web_key("Tab", 0).kind, Kind::press);
}

TEST(WebKeys, KeysWithoutAPcKey) {
  for (const char* code : {"ShiftLeft", "ControlRight", "AltLeft", "MetaLeft", "CapsLock",
                           "NumLock", "PrintScreen", "Pause", "ContextMenu", "IntlBackslash",
                           "AudioVolumeUp", "Numpad5", "", "Key", "KeyAB", "Digit", "keya"}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(translate_web_key(code, 0).kind, Kind::none);
  }
  EXPECT_EQ(translate_web_key("Digit1", web_ctrl).kind, Kind::none);  // no Ctrl+1 on the PC
}

TEST(WebKeys, AltEnterIsFullscreen) {
  EXPECT_EQ(translate_web_key("Enter", web_alt).kind, Kind::fullscreen);
  EXPECT_EQ(translate_web_key("NumpadEnter", web_alt | web_shift).kind, Kind::fullscreen);
}

}  // namespace
}  // namespace flackershow
