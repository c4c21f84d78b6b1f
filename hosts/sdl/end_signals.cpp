/*
 * Records the first of several ending signals instead of letting it end the process, and later
 * puts the previous handling back. The handler only sets a flag, which caught returns as the
 * signal number, or 0 for none.
 */
#include "hosts/sdl/end_signals.h"

#include <array>
#include <csignal>

namespace flackershow {
namespace {

constexpr std::array<int, 4> end_signals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// A signal handler can reach nothing else.
volatile std::sig_atomic_t first_caught = 0;
std::array<struct sigaction, end_signals.size()> before{};

void note_signal(int signal) {
  if (first_caught == 0) first_caught = signal;
}

}  // namespace

void EndSignals::install() {
  // A second install would save note_signal itself as the handling to restore.
  if (installed_) return;
  first_caught = 0;
  struct sigaction action {};
  action.sa_handler = note_signal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a wait the signal interrupts returns early.
  action.sa_flags = 0;
  for (std::size_t i = 0; i < end_signals.size(); ++i) {
    sigaction(end_signals[i], nullptr, &before[i]);
    // A signal already ignored at the start, such as SIGHUP under nohup, stays ignored.
    if (before[i].sa_handler == SIG_IGN) continue;
    sigaction(end_signals[i], &action, nullptr);
  }
  installed_ = true;
}

void EndSignals::restore() {
  if (!installed_) return;
  for (std::size_t i = 0; i < end_signals.size(); ++i)
    sigaction(end_signals[i], &before[i], nullptr);
  installed_ = false;
}

int EndSignals::caught() { return first_caught; }

}  // namespace flackershow
