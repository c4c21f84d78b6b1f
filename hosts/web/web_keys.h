// Browser keyboard events as PC key presses, through the one PC key table.
//
// A key is named by KeyboardEvent.code (the key's place on the keyboard, as on
// a US layout) and the modifiers held. Letters follow Shift and Caps Lock; the
// keypad gives its digits and point with Num Lock on, its cursor and editing
// keys with Num Lock off. The program takes only keys that mean nothing to the
// browser or the system: every combination with Ctrl, Alt or Meta, every
// function key and Tab (which moves the focus) stay the browser's, so that its
// shortcuts (find, print, zoom, reload, developer tools, tabs...) all work.
// Alt+Enter toggles fullscreen, as in the window.
#pragma once

#include <cstdint>
#include <string_view>

#include "services/host.h"

namespace flackershow {

// Modifier bits, as the page reads them from the event.
enum WebModifier : unsigned {
  web_shift = 1,
  web_ctrl = 2,
  web_alt = 4,
  web_meta = 8,
  web_caps_lock = 16,
  web_num_lock = 32,
};

struct WebKey {
  enum class Kind {
    press,       // a PC key: `press`; the page keeps the browser's default action from it
    browser,     // a key with a meaning to the browser or the system: left to it
    fullscreen,  // Alt+Enter
    none,        // no PC key (a modifier alone, Print Screen, a media key): left alone
  };
  Kind kind = Kind::none;
  KeyPress press{};
  bool operator==(const WebKey&) const = default;
};

// What a key-down event of `code` with `modifiers` (WebModifier bits) stands for.
WebKey translate_web_key(std::string_view code, unsigned modifiers);

}  // namespace flackershow
