#include "hosts/sdl/sdl_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace flackershow {
namespace {

using Kind = KeyDown::Kind;

KeyDown press_of(std::uint8_t character, std::uint8_t scan) {
  return {Kind::press, {character, scan}};
}

struct DownCase {
  const char* what;
  SDL_Keycode key;
  std::uint16_t mod;
  KeyDown expected;
};

TEST(SdlKeys, KeyDownEventsAsPcKeys) {
  const KeyDown text{Kind::text, {}};
  const KeyDown none{};
  const DownCase cases[] = {
      {"Esc", SDLK_ESCAPE, KMOD_NONE, press_of(27, 0x01)},
      {"Enter", SDLK_RETURN, KMOD_NONE, press_of(13, 0x1C)},
      {"keypad Enter", SDLK_KP_ENTER, KMOD_NUM, press_of(13, 0x1C)},
      {"Backspace", SDLK_BACKSPACE, KMOD_NONE, press_of(8, 0x0E)},
      {"Tab", SDLK_TAB, KMOD_NONE, press_of(9, 0x0F)},
      {"Shift+Tab", SDLK_TAB, KMOD_LSHIFT, press_of(0, 0x0F)},
      {"F1", SDLK_F1, KMOD_NONE, press_of(0, 59)},
      {"F10", SDLK_F10, KMOD_NONE, press_of(0, 68)},
      {"F11", SDLK_F11, KMOD_NONE, press_of(0, 133)},
      {"F12", SDLK_F12, KMOD_NONE, press_of(0, 134)},
      {"Shift+F1", SDLK_F1, KMOD_RSHIFT, press_of(0, 0x54)},
      {"Alt+F4", SDLK_F4, KMOD_LALT, press_of(0, 0x6B)},
      {"Right Alt+F4 is Alt too", SDLK_F4, KMOD_RALT, press_of(0, 0x6B)},
      {"Up", SDLK_UP, KMOD_NONE, press_of(224, 0x48)},
      {"Down", SDLK_DOWN, KMOD_NONE, press_of(224, 0x50)},
      {"Left", SDLK_LEFT, KMOD_NONE, press_of(224, 0x4B)},
      {"Right", SDLK_RIGHT, KMOD_NONE, press_of(224, 0x4D)},
      {"Home", SDLK_HOME, KMOD_NONE, press_of(224, 0x47)},
      {"End", SDLK_END, KMOD_NONE, press_of(224, 0x4F)},
      {"PageUp", SDLK_PAGEUP, KMOD_NONE, press_of(224, 0x49)},
      {"PageDown", SDLK_PAGEDOWN, KMOD_NONE, press_of(224, 0x51)},
      {"Insert", SDLK_INSERT, KMOD_NONE, press_of(224, 0x52)},
      {"Delete", SDLK_DELETE, KMOD_NONE, press_of(224, 0x53)},
      {"Ctrl+Right", SDLK_RIGHT, KMOD_LCTRL, press_of(224, 0x74)},
      {"keypad 8 without Num Lock is Up", SDLK_KP_8, KMOD_NONE, press_of(224, 0x48)},
      {"keypad point without Num Lock is Delete", SDLK_KP_PERIOD, KMOD_NONE, press_of(224, 0x53)},
      {"keypad 8 with Num Lock types", SDLK_KP_8, KMOD_NUM, text},
      {"keypad plus types", SDLK_KP_PLUS, KMOD_NONE, text},
      {"Ctrl+A", SDLK_a, KMOD_LCTRL, press_of(1, 0x1E)},
      {"Ctrl+Z", SDLK_z, KMOD_RCTRL, press_of(26, 0x2C)},
      {"Ctrl+Shift+C is Ctrl+C", SDLK_c, KMOD_LCTRL | KMOD_LSHIFT, press_of(3, 0x2E)},
      {"Ctrl+Space", SDLK_SPACE, KMOD_LCTRL, press_of(32, 0x39)},
      {"Ctrl+1 gives no key", SDLK_1, KMOD_LCTRL, none},
      {"Alt+X", SDLK_x, KMOD_LALT, press_of(0, 0x2D)},
      {"Alt+Shift+X is Alt+X", SDLK_x, KMOD_LALT | KMOD_LSHIFT, press_of(0, 0x2D)},
      {"Alt+1", SDLK_1, KMOD_LALT, press_of(0, 0x78)},
      {"Alt+Ctrl+Q is Alt+Q", SDLK_q, KMOD_LALT | KMOD_LCTRL, press_of(0, 0x10)},
      {"AltGr+Q types the layout's character", SDLK_q, KMOD_RALT, text},
      {"a letter types", SDLK_a, KMOD_NONE, text},
      {"Shift+letter types", SDLK_a, KMOD_LSHIFT, text},
      {"Space types", SDLK_SPACE, KMOD_NONE, text},
      {"a layout's own letter types", 0xE4, KMOD_NONE, text},
      {"Alt+Enter toggles fullscreen", SDLK_RETURN, KMOD_LALT, {Kind::fullscreen, {}}},
      {"Alt+keypad Enter too", SDLK_KP_ENTER, KMOD_RALT, {Kind::fullscreen, {}}},
      {"F13 gives no key", SDLK_F13, KMOD_NONE, none},
      {"Menu gives no key", SDLK_APPLICATION, KMOD_NONE, none},
      // The window's own keys.
      {"PrintScreen saves a screenshot", SDLK_PRINTSCREEN, KMOD_NONE, {Kind::screenshot, {}}},
      {"Alt+PrintScreen too", SDLK_PRINTSCREEN, KMOD_LALT, {Kind::screenshot, {}}},
      {"Pause pauses", SDLK_PAUSE, KMOD_NONE, {Kind::pause, {}}},
      {"Ctrl+Pause too", SDLK_PAUSE, KMOD_LCTRL, {Kind::pause, {}}},
      // Modifiers alone: no key, and they do not end a pause.
      {"Shift alone", SDLK_LSHIFT, KMOD_LSHIFT, {Kind::modifier, {}}},
      {"Right Ctrl alone", SDLK_RCTRL, KMOD_RCTRL, {Kind::modifier, {}}},
      {"Left Alt alone", SDLK_LALT, KMOD_LALT, {Kind::modifier, {}}},
      {"AltGr alone", SDLK_MODE, KMOD_MODE, {Kind::modifier, {}}},
      {"Caps Lock", SDLK_CAPSLOCK, KMOD_NONE, {Kind::modifier, {}}},
      {"Num Lock", SDLK_NUMLOCKCLEAR, KMOD_NUM, {Kind::modifier, {}}},
  };
  for (const DownCase& c : cases) {
    EXPECT_EQ(translate_key_down(c.key, c.mod), c.expected) << c.what;
  }
}

TEST(SdlKeys, CapsAndNumLockDoNotChangeNamedKeys) {
  EXPECT_EQ(translate_key_down(SDLK_ESCAPE, KMOD_CAPS | KMOD_NUM), press_of(27, 0x01));
  EXPECT_EQ(translate_key_down(SDLK_F1, KMOD_CAPS), press_of(0, 59));
}

struct CharacterCase {
  char32_t character;
  std::optional<KeyPress> expected;
};

TEST(SdlKeys, TypedCharacters) {
  const CharacterCase cases[] = {
      {U' ', KeyPress{32, 0x39}},
      {U'a', KeyPress{'a', 0x1E}},
      {U'A', KeyPress{'A', 0x1E}},
      {U'@', KeyPress{'@', 0x03}},
      {U'~', KeyPress{'~', 0x29}},
      {U'7', KeyPress{'7', 0x08}},
      // Beyond ASCII: the code page 437 byte, no scan code.
      {U'\u00E4', KeyPress{0x84, 0}},  // a with diaeresis
      {U'\u00DF', KeyPress{0xE1, 0}},  // sharp s
      {U'\u00A3', KeyPress{0x9C, 0}},  // pound sign
      {U'\u20AC', std::nullopt},       // the euro sign has no byte
      {U'\u263A', std::nullopt},       // symbols of bytes 1-31 are not typed
      {U'\t', std::nullopt},
      {U'\x7F', std::nullopt},
  };
  for (const CharacterCase& c : cases) {
    EXPECT_EQ(translate_character(c.character), c.expected)
        << "U+" << std::hex << static_cast<int>(c.character);
  }
}

std::vector<KeyPress> typed(KeyInput& input, std::string_view utf8) {
  TypedKeys keys = input.text(utf8);
  return {keys.keys.begin(), keys.keys.begin() + keys.count};
}

TEST(SdlKeys, TextFollowsTheKeyThatTypedIt) {
  KeyInput input;
  // A letter: the key-down is only the herald of its text.
  EXPECT_EQ(input.key_down(SDLK_a, KMOD_LSHIFT).kind, Kind::text);
  EXPECT_EQ(typed(input, "A"), (std::vector<KeyPress>{{'A', 0x1E}}));
  // Key repeat: key-down and text again, each repeat a key.
  EXPECT_EQ(input.key_down(SDLK_a, KMOD_LSHIFT).kind, Kind::text);
  EXPECT_EQ(typed(input, "A"), (std::vector<KeyPress>{{'A', 0x1E}}));
  // Alt+X is a key of its own; the "x" some systems still type is dropped.
  EXPECT_EQ(input.key_down(SDLK_x, KMOD_LALT), press_of(0, 0x2D));
  EXPECT_TRUE(typed(input, "x").empty());
  // Enter gives its key; text arriving after it (from an input method, say)
  // before any other key is not Enter's and is dropped with it.
  EXPECT_EQ(input.key_down(SDLK_RETURN, KMOD_NONE), press_of(13, 0x1C));
  EXPECT_TRUE(typed(input, "q").empty());
  // The next character key types again.
  EXPECT_EQ(input.key_down(SDLK_SPACE, KMOD_NONE).kind, Kind::text);
  EXPECT_EQ(typed(input, " "), (std::vector<KeyPress>{{32, 0x39}}));
}

TEST(SdlKeys, ModifierPressedAloneDoesNotSwallowTheNextCharacter) {
  KeyInput input;
  EXPECT_EQ(input.key_down(SDLK_LSHIFT, KMOD_LSHIFT).kind, Kind::modifier);
  EXPECT_EQ(input.key_down(SDLK_1, KMOD_LSHIFT).kind, Kind::text);
  EXPECT_EQ(typed(input, "!"), (std::vector<KeyPress>{{'!', 0x02}}));
}

TEST(SdlKeys, AClaimedKeyTypesNothing) {
  KeyInput input;
  // The key that ends a pause: its text is dropped, the next key types.
  EXPECT_EQ(input.key_down(SDLK_a, KMOD_NONE).kind, Kind::text);
  input.claim_text();
  EXPECT_TRUE(typed(input, "a").empty());
  EXPECT_EQ(input.key_down(SDLK_b, KMOD_NONE).kind, Kind::text);
  EXPECT_EQ(typed(input, "b"), (std::vector<KeyPress>{{'b', 0x30}}));
}

TEST(SdlKeys, TextOfSeveralCharactersAndMalformedBytes) {
  KeyInput input;
  // An input method may commit several characters at once.
  EXPECT_EQ(typed(input, "h\xC3\xA9!"),
            (std::vector<KeyPress>{{'h', 0x23}, {0x82, 0}, {'!', 0x02}}));
  // A stray continuation byte and a truncated sequence are skipped.
  EXPECT_EQ(typed(input, "\x80x\xC3"), (std::vector<KeyPress>{{'x', 0x2D}}));
  // Characters the PC cannot type are left out.
  EXPECT_EQ(typed(input,
                  "\xE2\x82\xAC"
                  "a"),
            (std::vector<KeyPress>{{'a', 0x1E}}));
  // A lead byte followed by one that does not continue it: the lead alone is
  // skipped, and the next byte read afresh.
  EXPECT_EQ(typed(input, "\xE2z\xF0\x9F\x98\x80q"),
            (std::vector<KeyPress>{{'z', 0x2C}, {'q', 0x10}}));
}

}  // namespace
}  // namespace flackershow
