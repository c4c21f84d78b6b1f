/*
 * Sorts a key-down in two steps: the window's own keys and modifiers first, then, unless it ends a
 * pause, the program's keys.
 */
#include "hosts/common/window_rules.h"

namespace flackershow {

WindowKeyRules::Action WindowKeyRules::key_down(const KeyDown& down, bool first) {
  using Kind = KeyDown::Kind;
  switch (down.kind) {
    case Kind::fullscreen:
      return first ? Action::fullscreen : Action::ignore;
    case Kind::screenshot:
      return first ? Action::screenshot : Action::ignore;
    case Kind::pause:
      if (!first) return Action::ignore;
      paused_ = !paused_;
      return Action::pause;
    case Kind::modifier:
      return Action::ignore;
    default:
      break;
  }
  // Repeats and keys without a PC key end the pause too; Alt+Enter and PrintScreen have returned
  // above and leave it on.
  if (paused_) {
    paused_ = false;
    return Action::resume;
  }
  switch (down.kind) {
    case Kind::press:
      return Action::press;
    case Kind::text:
      return Action::text;
    default:
      return Action::ignore;
  }
}

}  // namespace flackershow
