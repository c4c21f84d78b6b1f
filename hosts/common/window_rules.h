// The window's own keys and its pause, the same in every window host. A host
// turns each key-down into its kind (window_keys.h) and tells whether it is
// the first of its press or a repeat; these rules say what the window does
// with it, and whether a typed character may go to the program.
//
// The window's own keys (Alt+Enter, PrintScreen, Pause) act once per press,
// never on repeats, and never reach the program. Pause holds the picture
// until the next key but a modifier; that key only ends the pause and is
// dropped, its character too. Modifiers alone do nothing.
#pragma once

#include "hosts/common/window_keys.h"

namespace flackershow {

class WindowKeyRules {
 public:
  enum class Action {
    ignore,      // nothing happens
    fullscreen,  // fullscreen on or off
    screenshot,  // the host's PrintScreen (a PNG, or the system's own)
    pause,       // the pause began or ended (the title says so)
    resume,      // the key ended the pause and is dropped with its character
    press,       // the key-down's PC key goes to the program
    text,        // the character the key types goes to the program
  };

  Action key_down(const KeyDown& down, bool first);
  // Whether a typed character goes to the program: not while paused.
  bool takes_text() const { return !paused_; }
  bool paused() const { return paused_; }

 private:
  bool paused_ = false;
};

}  // namespace flackershow
