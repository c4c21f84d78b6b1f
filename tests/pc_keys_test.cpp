// The PC key table and the typing of characters on a US keyboard.
#include "hosts/common/pc_keys.h"

#include <gtest/gtest.h>

namespace flackershow {
namespace {

// Tests the key table and the two ways to get a key press out of it. One goes by name, with
// find_pc_key and then press with a modifier; the other goes straight from a character through
// press_for_character. Both give a character paired with a scan code, or nullopt when there is no
// such press. The whole table is also walked to check its order and its names.
TEST(PcKeys, RepresentativeKeys) {
  struct Case {
    const char* name;
    Modifier modifier;
    KeyPress press;
  };
  const Case cases[] = {
      {"space", Modifier::none, {32, 0x39}},  {"esc", Modifier::none, {27, 0x01}},
      {"enter", Modifier::none, {13, 0x1C}},  {"backspace", Modifier::none, {8, 0x0E}},
      {"tab", Modifier::none, {9, 0x0F}},     {"a", Modifier::none, {'a', 0x1E}},
      {"a", Modifier::shift, {'A', 0x1E}},    {"a", Modifier::ctrl, {1, 0x1E}},
      {"z", Modifier::ctrl, {26, 0x2C}},      {"a", Modifier::alt, {0, 30}},
      {"7", Modifier::shift, {'&', 0x08}},    {"f1", Modifier::none, {0, 59}},
      {"f1", Modifier::shift, {0, 84}},       {"f10", Modifier::none, {0, 68}},
      {"f11", Modifier::none, {0, 133}},      {"f12", Modifier::none, {0, 134}},
      {"up", Modifier::none, {224, 72}},      {"del", Modifier::none, {224, 83}},
      {"space", Modifier::shift, {32, 0x39}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.name << " " << static_cast<int>(c.modifier));
    const PcKey* key = find_pc_key(c.name);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->name, c.name);
    EXPECT_EQ(press(*key, c.modifier), c.press);
  }
}

TEST(PcKeys, CombinationsWithoutAKeyGiveNone) {
  ASSERT_NE(find_pc_key("1"), nullptr);
  // The assertion above shows that the key itself exists, so this nullopt comes from the
  // combination with ctrl.
  EXPECT_EQ(press(*find_pc_key("1"), Modifier::ctrl), std::nullopt);
  EXPECT_EQ(find_pc_key("nosuchkey"), nullptr);
  EXPECT_EQ(find_pc_key(""), nullptr);
}

TEST(PcKeys, TableIsInScanCodeOrderWithUniqueNames) {
  auto keys = pc_keys();
  ASSERT_FALSE(keys.empty());
  for (std::size_t i = 1; i < keys.size(); ++i) {
    // The high byte of the first code is compared. Strictly less also rules out two entries with
    // one scan code.
    EXPECT_LT(keys[i - 1].codes[0] >> 8, keys[i].codes[0] >> 8) << keys[i].name;
  }
  // Addresses are compared: if two entries shared a name, the lookup would return one of them for
  // both and the other would fail here.
  for (const PcKey& key : keys) EXPECT_EQ(find_pc_key(key.name), &key) << key.name;
}

TEST(PressForCharacter, GivesTheCharacterWithItsUsScanCode) {
  struct Case {
    char character;
    std::uint8_t scan;
  };
  for (Case c : {Case{'a', 0x1E}, Case{'A', 0x1E}, Case{'7', 0x08}, Case{'#', 0x04},
                 Case{' ', 0x39}, Case{'~', 0x29}, Case{'?', 0x35}, Case{'0', 0x0B}}) {
    SCOPED_TRACE(c.character);
    EXPECT_EQ(press_for_character(c.character),
              (KeyPress{static_cast<std::uint8_t>(c.character), c.scan}));
  }
}

TEST(PressForCharacter, EveryPrintableHasAKeyAndNothingElseDoes) {
  for (int c = 32; c <= 126; ++c) {
    auto p = press_for_character(static_cast<char>(c));
    ASSERT_TRUE(p.has_value()) << c;
    EXPECT_EQ(p->character, c);
    EXPECT_NE(p->scan, 0) << c;
  }
  // Tab, enter and esc are keys in the table, yet their characters are refused here; those keys
  // are reached by name.
  for (char c :
       {'\0', '\t', '\n', '\r', '\x1b', '\x7f', static_cast<char>(0xE0), static_cast<char>(0xFF)}) {
    EXPECT_EQ(press_for_character(c), std::nullopt) << static_cast<int>(c);
  }
}

}  // namespace
}  // namespace flackershow
