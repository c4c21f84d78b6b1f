/*
 * Runs the program from title page to animation. Control goes straight through: the title is
 * printed, a key loop waits for Space, then graphics mode is set and the sprites and the scene are
 * drawn. That set-up must come first, as the frame loop draws from the tables and saved blocks it
 * fills in the Animation.
 */
#include "app/driver.h"

#include <string_view>

#include "app/frame.h"
#include "app/scene.h"
#include "app/sprites.h"

namespace flackershow {
namespace {

constexpr std::string_view title = "> FLACKERSHOW <";
constexpr std::string_view notice = "(C) 2026 The flackershow team";
constexpr std::string_view credits = "Written by the flackershow authors";
constexpr std::string_view prompt = "Press <Space> to start demo!";
constexpr std::string_view help = "<Space>=Kerze brennt schneller ab   <ESC>=Demo abbrechen";
// The fixed columns in show_title_page centre these lengths on an 80-column row: 34 characters
// from column 24 leave 23 free on each side. A text of another length needs a new column.
static_assert(title.size() == 15 && notice.size() == 29 && credits.size() == 34 &&
              prompt.size() == 28 && help.size() == 56);

}  // namespace

Watcher& no_watcher() {
  static Watcher nobody;
  return nobody;
}

void show_title_page(Machine& machine) {
  Console& console = machine.console;
  machine.screen.clear_page();
  console.tab_to(33);
  console.print_line(title);
  console.locate(3, 26);
  console.print_line(notice);
  console.locate(5, 24);
  console.print_line(credits);
  console.locate(13, 27);
  console.print_line(prompt);
  console.locate(24, 13);
  console.print_line(help);
}

void wait_for_space(Machine& machine, Watcher& watcher) {
  for (;;) {
    KeyText key = machine.console.poll_key();
    // A wrong key leads straight to the next poll; only an empty one sleeps.
    if (ends_title_page(key)) break;
    // Nothing else to do until a key comes: sleep instead of polling.
    if (key.empty()) machine.console.wait_for_key();
  }
  watcher.title_done(machine);
}

void run_animation(Machine& machine, Animation& animation, Watcher& watcher) {
  machine.console.start_program();
  show_title_page(machine);
  wait_for_space(machine, watcher);
  machine.screen.select_mode(9);
  build_sprite_tables(machine, animation);
  draw_scene(machine, animation);
  frame_loop(machine, animation, watcher);
}

void run_animation(Machine& machine, Animation& animation) {
  run_animation(machine, animation, no_watcher());
}

}  // namespace flackershow
