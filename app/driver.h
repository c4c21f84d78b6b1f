// The program: title page, wait for Space, set-up, then the frame loop, which
// ends only through end_program (ProgramEnd) or a run-time error (RunError).
#pragma once

#include "app/animation.h"
#include "app/watcher.h"
#include "services/machine.h"

namespace flackershow {

void show_title_page(Machine& machine);
void wait_for_space(Machine& machine, Watcher& watcher);

// The whole program, in order. Never returns normally.
[[noreturn]] void run_animation(Machine& machine, Animation& animation, Watcher& watcher);
[[noreturn]] void run_animation(Machine& machine, Animation& animation);

}  // namespace flackershow
