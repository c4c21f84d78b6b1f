#include "hosts/web/web_keys.h"

#include <algorithm>
#include <iterator>

#include "hosts/common/pc_keys.h"

namespace flackershow {
namespace {

struct CodeName {
  std::string_view code;
  std::string_view name;  // in the PC key table
};

// Keys whose name in the table follows from their code alone.
constexpr CodeName named_codes[] = {
    {"Escape", "esc"},        {"Enter", "enter"},
    {"NumpadEnter", "enter"}, {"Backspace", "backspace"},
    {"Space", "space"},       {"Minus", "-"},
    {"Equal", "="},           {"BracketLeft", "["},
    {"BracketRight", "]"},    {"Semicolon", ";"},
    {"Quote", "'"},           {"Backquote", "`"},
    {"Backslash", "\\"},      {"Comma", ","},
    {"Period", "."},          {"Slash", "/"},
    {"Home", "home"},         {"ArrowUp", "up"},
    {"PageUp", "pgup"},       {"ArrowLeft", "left"},
    {"ArrowRight", "right"},  {"End", "end"},
    {"ArrowDown", "down"},    {"PageDown", "pgdn"},
    {"Insert", "ins"},        {"Delete", "del"},
};

// The keypad with Num Lock off: cursor and editing keys.
constexpr CodeName keypad_codes[] = {
    {"Numpad7", "home"},  {"Numpad8", "up"},        {"Numpad9", "pgup"}, {"Numpad4", "left"},
    {"Numpad6", "right"}, {"Numpad1", "end"},       {"Numpad2", "down"}, {"Numpad3", "pgdn"},
    {"Numpad0", "ins"},   {"NumpadDecimal", "del"},
};

struct CodeCharacter {
  std::string_view code;
  char character;
};

// Keypad keys that type a character (the digits and point only with Num Lock on).
constexpr CodeCharacter keypad_characters[] = {
    {"NumpadDivide", '/'},  {"NumpadMultiply", '*'}, {"NumpadSubtract", '-'}, {"NumpadAdd", '+'},
    {"NumpadDecimal", '.'}, {"Numpad0", '0'},        {"Numpad1", '1'},        {"Numpad2", '2'},
    {"Numpad3", '3'},       {"Numpad4", '4'},        {"Numpad5", '5'},        {"Numpad6", '6'},
    {"Numpad7", '7'},       {"Numpad8", '8'},        {"Numpad9", '9'},
};

template <typename Entry, std::size_t n>
const Entry* lookup(const Entry (&table)[n], std::string_view code) {
  auto it = std::find_if(std::begin(table), std::end(table),
                         [&](const Entry& entry) { return entry.code == code; });
  return it == std::end(table) ? nullptr : &*it;
}

// Keys that mean something to the browser or the system, left to them: every
// combination with Ctrl, Alt or Meta, the function keys and Tab (focus). The
// program loses nothing by it, as any key but Esc does the same to it.
bool browser_key(std::string_view code, unsigned modifiers) {
  if (modifiers & (web_ctrl | web_alt | web_meta)) return true;
  if (code == "Tab") return true;
  return code.size() >= 2 && code.size() <= 3 && code[0] == 'F' && code[1] >= '1' && code[1] <= '9';
}

WebKey pressed(const PcKey* key, Modifier modifier) {
  if (key == nullptr) return {};
  auto code = press(*key, modifier);
  if (!code) return {};
  return {WebKey::Kind::press, *code};
}

WebKey typed(char character) {
  auto code = press_for_character(character);
  if (!code) return {};
  return {WebKey::Kind::press, *code};
}

// "KeyA" .. "KeyZ" and "Digit0" .. "Digit9" as the key's name in the table.
std::string_view character_name(std::string_view code, char& storage) {
  if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z') {
    storage = static_cast<char>(code[3] - 'A' + 'a');
    return {&storage, 1};
  }
  if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9') {
    storage = code[5];
    return {&storage, 1};
  }
  return {};
}

}  // namespace

WebKey translate_web_key(std::string_view code, unsigned modifiers) {
  const unsigned held = modifiers & (web_ctrl | web_alt | web_meta);
  if (held == web_alt && (code == "Enter" || code == "NumpadEnter")) {
    return {WebKey::Kind::fullscreen, {}};
  }
  if (browser_key(code, modifiers)) return {WebKey::Kind::browser, {}};
  Modifier modifier = (modifiers & web_shift) ? Modifier::shift : Modifier::none;

  if (const CodeName* named = lookup(named_codes, code)) {
    return pressed(find_pc_key(named->name), modifier);
  }
  if ((modifiers & web_num_lock) == 0) {
    if (const CodeName* keypad = lookup(keypad_codes, code)) {
      return pressed(find_pc_key(keypad->name), modifier);
    }
    if (code == "Numpad5") return {};
  }
  if (const CodeCharacter* keypad = lookup(keypad_characters, code)) {
    return typed(keypad->character);
  }

  char storage = 0;
  const std::string_view name = character_name(code, storage);
  if (name.empty()) return {};
  // Caps Lock turns letters, and only letters, to capitals, as Shift does.
  const bool letter = storage >= 'a' && storage <= 'z';
  if (modifier == Modifier::none && letter && (modifiers & web_caps_lock)) {
    modifier = Modifier::shift;
  } else if (modifier == Modifier::shift && letter && (modifiers & web_caps_lock)) {
    modifier = Modifier::none;
  }
  return pressed(find_pc_key(name), modifier);
}

}  // namespace flackershow
