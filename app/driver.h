// The program: title page, wait for Space, set-up, then the frame loop, which
// ends only through end_program (ProgramEnd) or a run-time error (RunError).
#pragma once

#include "app/animation.h"
#include "app/watcher.h"
#include "services/machine.h"

namespace flackershow {

void show_title_page(Machine& machine);
// Polls until a key ends the title page; an empty poll sleeps until a key comes.
void wait_for_space(Machine& machine, Watcher& watcher);
// The key, as a poll returns it, that ends the title page: Space. Any other
// key is dropped.
inline bool ends_title_page(const KeyText& key) { return key.is(' '); }

// The whole program, in order. Never returns normally.
[[noreturn]] void run_animation(Machine& machine, Animation& animation, Watcher& watcher);
[[noreturn]] void run_animation(Machine& machine, Animation& animation);

}  // namespace flackershow
