// Signal handlers that a run puts in and takes out again: each install()
// remembers what the signal did before, and restore() puts every one back. A signal asked for only
// "unless ignored" stays ignored when it was ignored at start (nohup, a background job of a script,
// a parent's SIGPIPE), as a shell expects.
#pragma once

#include <signal.h>

#include <initializer_list>
#include <vector>

namespace flackershow {

class SignalHandlers {
 public:
  SignalHandlers() = default;
  // Puts back what is still installed.
  ~SignalHandlers() { restore(); }
  SignalHandlers(const SignalHandlers&) = delete;
  SignalHandlers& operator=(const SignalHandlers&) = delete;

  enum class Ignored { keep, replace };

  // Gives `number` the handler `handler` (or SIG_IGN) with `flags`
  // (SA_RESTART, SA_RESETHAND, ...), with the signals of `mask` blocked
  // while it runs. With Ignored::keep, a signal found ignored is left so.
  // Returns whether the handler went in.
  bool install(int number, void (*handler)(int), int flags, const sigset_t& mask,
               Ignored ignored = Ignored::keep);
  // Whether install() put a handler on `number` that is still there.
  bool holds(int number) const;
  // Whether nothing is installed.
  bool none() const { return before_.empty(); }
  // Puts back what each signal did before; a second call does nothing.
  void restore() noexcept;

 private:
  struct Before {
    int number;
    struct sigaction action;
  };
  std::vector<Before> before_;
};

// A set holding the given signals.
sigset_t signal_set(std::initializer_list<int> numbers);

// Ends the process by signal `number` with its default action (restored,
// unblocked, raised), so that its parent sees how it ended. Safe in a signal
// handler. Returns only where that action does not end a process (SIGCHLD,
// SIGWINCH, a stop signal, ...): those are never raised.
void end_by_signal(int number) noexcept;

// The end of an executable's main: a status of 128 + N for a signal N that
// ends a process by default means the run was ended by N, and the process then
// ends by N too, after the standard streams are flushed (a shell still sees
// 128 + N). Any other status is returned for main to return.
int end_with_status(int status);

}  // namespace flackershow
