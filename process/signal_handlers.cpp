/*
 * Swaps signal actions in and out for a run, and can make the process die by a chosen signal.
 * install() saves the action it found in before_ when a number first goes in; restore() writes the
 * saved actions back and empties the list. end_by_signal() acts on the process directly and leaves
 * that list alone, and end_with_status() turns a status above 128 into such a death.
 */
#include "process/signal_handlers.h"

#include <algorithm>
#include <cstdio>

namespace flackershow {

bool SignalHandlers::install(int number, void (*handler)(int), int flags, const sigset_t& mask,
                             Ignored ignored) {
  struct sigaction old {};
  if (sigaction(number, nullptr, &old) != 0) return false;
  if (ignored == Ignored::keep && old.sa_handler == SIG_IGN) return false;
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = mask;
  action.sa_flags = flags;
  if (sigaction(number, &action, nullptr) != 0) return false;
  // A second install() on one number keeps the first saved action, so restore() goes back to the
  // state before both.
  if (!holds(number)) before_.push_back({number, old});
  return true;
}

bool SignalHandlers::holds(int number) const {
  return std::any_of(before_.begin(), before_.end(),
                     [number](const Before& b) { return b.number == number; });
}

void SignalHandlers::restore() noexcept {
  // Each signal is held once, so the order does not matter.
  for (const Before& b : before_) sigaction(b.number, &b.action, nullptr);
  before_.clear();
}

sigset_t signal_set(std::initializer_list<int> numbers) {
  sigset_t set;
  sigemptyset(&set);
  for (int number : numbers) sigaddset(&set, number);
  return set;
}

namespace {

// Whether the default action of `number` ends the process.
bool ends_by_default(int number) {
  if (number <= 0 || number >= NSIG) return false;
  for (int kept :
       {SIGCHLD, SIGCONT, SIGSTOP, SIGTSTP, SIGTTIN, SIGTTOU, SIGURG, SIGWINCH, SIGKILL}) {
    if (number == kept) return false;
  }
  return true;
}

}  // namespace

void end_by_signal(int number) noexcept {
  if (!ends_by_default(number)) return;
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(number, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, number);
  raise(number);
  // Blocked (the handler of this very signal, say): delivered here.
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
}

int end_with_status(int status) {
  if (status > 128 && ends_by_default(status - 128)) {
    // Death by a signal skips the flush that exit() does, and buffered output would be lost.
    std::fflush(nullptr);
    end_by_signal(status - 128);
  }
  return status;
}

}  // namespace flackershow
