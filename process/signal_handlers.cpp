#include "process/signal_handlers.h"

#include <algorithm>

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

}  // namespace flackershow
