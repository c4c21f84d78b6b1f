#include "process/end_signals.h"

#include <csignal>

namespace flackershow {
namespace {

// A signal handler can reach nothing else.
volatile std::sig_atomic_t first_caught = 0;

void note_signal(int signal) {
  if (first_caught == 0) first_caught = signal;
}

}  // namespace

void EndSignals::install() {
  if (installed_) return;
  first_caught = 0;
  const sigset_t none = signal_set({});
  // No SA_RESTART: a wait the signal interrupts returns early.
  for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
    handlers_.install(number, note_signal, 0, none);
  handlers_.install(SIGXFSZ, SIG_IGN, 0, none);
  installed_ = true;
}

void EndSignals::restore() {
  if (!installed_) return;
  handlers_.restore();
  installed_ = false;
}

int EndSignals::caught() { return first_caught; }

}  // namespace flackershow
