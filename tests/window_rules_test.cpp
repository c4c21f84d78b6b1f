// The window's own keys and its pause, run through both window hosts' key
// translations from one table: each step is one key-down as SDL reports it
// on Linux and as Windows reports it, and both must come to the same action
// and the same pause.
#include "hosts/common/window_rules.h"

#include <gtest/gtest.h>

#include <vector>

#include "hosts/sdl/sdl_keys.h"
#include "hosts/win32/win32_keys.h"

namespace flackershow {
namespace {

using Action = WindowKeyRules::Action;

// Windows' virtual-key codes used below (winuser.h).
constexpr unsigned vk_return = 0x0D, vk_shift = 0x10, vk_pause = 0x13, vk_escape = 0x1B,
                   vk_space = 0x20, vk_snapshot = 0x2C, vk_cancel = 0x03, vk_f1 = 0x70,
                   vk_volume_up = 0xAF;

// The SDL pair goes through `KeyInput::key_down` and the Windows pair through
// `translate_virtual_key`. Nothing ties the two together but this table, so an entry must describe
// the same physical key in both. `name` only labels failures.
struct Key {
  const char* name;
  SDL_Keycode sdl_key;
  std::uint16_t sdl_mod;
  VirtualKey win_key;
  KeyboardState win_state;
};

// The flags are positional: the first is set for Shift, the second for Ctrl, the fourth for Alt.
// They are all bools, so reordering the fields of `KeyboardState` would still compile and quietly
// test other modifiers.
constexpr KeyboardState no_modifier{};
constexpr KeyboardState left_alt{false, false, false, true, false};
constexpr KeyboardState left_ctrl{false, true, false, false, false};

constexpr Key alt_enter{"Alt+Enter", SDLK_RETURN, KMOD_LALT, {vk_return, '\r'}, left_alt};
constexpr Key pause{"Pause", SDLK_PAUSE, KMOD_NONE, {vk_pause, 0}, no_modifier};
// Windows reports Ctrl+Pause under a virtual key of its own, `vk_cancel`, while SDL keeps
// `SDLK_PAUSE` and adds the modifier. Both have to end as the same pause action.
constexpr Key ctrl_pause{"Ctrl+Pause", SDLK_PAUSE, KMOD_LCTRL, {vk_cancel, 0}, left_ctrl};
constexpr Key print_screen{
    "PrintScreen", SDLK_PRINTSCREEN, KMOD_NONE, {vk_snapshot, 0}, no_modifier};
constexpr Key shift{
    "Shift", SDLK_LSHIFT, KMOD_LSHIFT, {vk_shift, 0}, {true, false, false, false, false}};
constexpr Key esc{"Esc", SDLK_ESCAPE, KMOD_NONE, {vk_escape, 0x1B}, no_modifier};
constexpr Key f1{"F1", SDLK_F1, KMOD_NONE, {vk_f1, 0}, no_modifier};
// The virtual key of a letter is its capital whether or not Shift is down, whereas SDL's keycode
// is the small letter.
constexpr Key letter{"a", SDLK_a, KMOD_NONE, {'A', 'A'}, no_modifier};
constexpr Key space{"Space", SDLK_SPACE, KMOD_NONE, {vk_space, ' '}, no_modifier};
constexpr Key ctrl_1{"Ctrl+1", SDLK_1, KMOD_LCTRL, {'1', '1'}, left_ctrl};
constexpr Key volume{"VolumeUp", SDLK_VOLUMEUP, KMOD_NONE, {vk_volume_up, 0}, no_modifier};

// `action` is what the key-down must return; `paused` and `takes_text` are the state it must leave
// behind. In every row below those two are opposites.
struct Step {
  Key key;
  bool first;  // false: a repeat
  Action action;
  bool paused;  // after the step
  bool takes_text;
};

// Steps build on each other: the pause one step leaves is where the next begins, so moving or
// removing a row changes what later rows should expect.
struct Case {
  const char* what;
  std::vector<Step> steps;
};

TEST(WindowKeyRules, BothHostsActTheSameOnEachKey) {
  // In the third case Pause starts the pause, its repeat and Shift leave it alone, and the first
  // "a" returns resume instead of text. The repeat of that same "a" is then text, since the pause
  // is already over.
  const Case cases[] = {
      {"keys go to the program",
       {{esc, true, Action::press, false, true},
        {f1, true, Action::press, false, true},
        {letter, true, Action::text, false, true},
        {letter, false, Action::text, false, true},
        {space, true, Action::text, false, true},
        {ctrl_1, true, Action::ignore, false, true},
        {volume, true, Action::ignore, false, true},
        {shift, true, Action::ignore, false, true}}},
      {"the window's own keys act once per press",
       {{alt_enter, true, Action::fullscreen, false, true},
        {alt_enter, false, Action::ignore, false, true},
        {print_screen, true, Action::screenshot, false, true},
        {print_screen, false, Action::ignore, false, true}}},
      {"Pause holds until the next key, which is dropped",
       {{pause, true, Action::pause, true, false},
        {pause, false, Action::ignore, true, false},
        {shift, true, Action::ignore, true, false},
        {letter, true, Action::resume, false, true},
        {letter, false, Action::text, false, true}}},
      {"Esc ends a pause and nothing else",
       {{pause, true, Action::pause, true, false},
        {esc, true, Action::resume, false, true},
        {esc, true, Action::press, false, true}}},
      {"Pause again, Ctrl+Pause, and a key without a PC key end it",
       {{pause, true, Action::pause, true, false},
        {pause, true, Action::pause, false, true},
        {ctrl_pause, true, Action::pause, true, false},
        {ctrl_1, true, Action::resume, false, true},
        {ctrl_pause, true, Action::pause, true, false},
        {volume, true, Action::resume, false, true}}},
      {"fullscreen and PrintScreen while paused keep the pause",
       {{pause, true, Action::pause, true, false},
        {alt_enter, true, Action::fullscreen, true, false},
        {print_screen, true, Action::screenshot, true, false},
        {space, true, Action::resume, false, true}}},
  };
  for (const Case& c : cases) {
    // Each host gets its own rules, new for every case. With one shared object each Pause would
    // arrive twice, the second ending what the first began.
    WindowKeyRules linux_rules;
    WindowKeyRules windows_rules;
    // Kept for the whole case, unlike the Windows translation, which is handed its keyboard state
    // on each call.
    KeyInput sdl_input;
    int n = 0;
    for (const Step& step : c.steps) {
      ++n;
      const Action on_linux =
          linux_rules.key_down(sdl_input.key_down(step.key.sdl_key, step.key.sdl_mod), step.first);
      const Action on_windows = windows_rules.key_down(
          translate_virtual_key(step.key.win_key, step.key.win_state), step.first);
      // Plain `auto` copies the message. `<<` returns a reference to the temporary, so holding a
      // reference here would leave it dangling.
      const auto where = testing::Message() << c.what << ", step " << n << " (" << step.key.name
                                            << (step.first ? "" : " repeated") << ")";
      // A failed EXPECT does not stop the case, so one wrong step can make later ones fail too;
      // read the first failure first.
      EXPECT_EQ(on_linux, step.action) << where << " on Linux";
      EXPECT_EQ(on_windows, step.action) << where << " on Windows";
      EXPECT_EQ(linux_rules.paused(), step.paused) << where;
      EXPECT_EQ(windows_rules.paused(), step.paused) << where;
      EXPECT_EQ(linux_rules.takes_text(), step.takes_text) << where;
      EXPECT_EQ(windows_rules.takes_text(), step.takes_text) << where;
    }
  }
}

}  // namespace
}  // namespace flackershow
