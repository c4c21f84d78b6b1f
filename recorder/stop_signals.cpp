#include "recorder/stop_signals.h"

#include <unistd.h>

#include <csignal>

#include "media/staged_file.h"

namespace flackershow {
namespace {

constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int ending_signals[] = {
    SIGQUIT,   SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO, SIGPWR, SIGABRT,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
// The faults of the program itself: removing what it was writing is all
// the handler does before the fault ends the process as it would have; on a
// stack of its own, so that a stack overflow gets there too.
constexpr int fault_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};
alignas(16) char fault_stack[1 << 16];
volatile std::sig_atomic_t first_signal = 0;

void on_stop_signal(int number) {
  if (first_signal == 0) {
    first_signal = number;
    return;
  }
  remove_staged_files();
  static constexpr char line[] =
      "flackershow-record: stopped at once; unfinished outputs removed\n";
  [[maybe_unused]] auto written = ::write(STDERR_FILENO, line, sizeof line - 1);
  end_by_signal(first_signal);
  ::_exit(128 + first_signal);
}

// Installed with SA_RESETHAND: the signal, raised again, is delivered with
// its default action once this returns (a fault comes back at once from the
// instruction that made it).
void on_ending_signal(int number) {
  remove_staged_files();
  raise(number);
}

bool stop_received() { return first_signal != 0; }

}  // namespace

StopSignals::StopSignals() {
  first_signal = 0;
  const sigset_t stops = signal_set({SIGINT, SIGTERM, SIGHUP});
  // SA_RESTART: a write to a slow pipe goes on.
  for (int number : stop_signals) handlers_.install(number, on_stop_signal, SA_RESTART, stops);
  sigset_t all;
  sigfillset(&all);
  for (int number : ending_signals) {
    handlers_.install(number, on_ending_signal, SA_RESETHAND | SA_RESTART, all);
  }
  stack_t own{};
  own.ss_sp = fault_stack;
  own.ss_size = sizeof fault_stack;
  stack_t now{};
  const bool stack = sigaltstack(nullptr, &now) == 0 &&
                     ((now.ss_flags & SS_DISABLE) == 0 || sigaltstack(&own, nullptr) == 0);
  for (int number : fault_signals) {
    handlers_.install(number, on_ending_signal, SA_RESETHAND | (stack ? SA_ONSTACK : 0), all);
  }
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) {
    handlers_.install(number, on_ending_signal, SA_RESETHAND | SA_RESTART, all);
  }
  handlers_.install(SIGPIPE, SIG_IGN, 0, all);
  handlers_.install(SIGXFSZ, SIG_IGN, 0, all);
  stop_waiting_when(stop_received);
}

StopSignals::~StopSignals() { stop_waiting_when(nullptr); }

int StopSignals::received() { return first_signal; }

}  // namespace flackershow
