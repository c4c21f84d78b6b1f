// The signals during a recording.
// - SIGINT, SIGTERM and SIGHUP: the first one asks the run to stop at the end
//   of its frame (received() tells it) and ends a wait for a FIFO's reader; a
//   second one, while the outputs are being completed, removes the files
//   still being written and ends the process at once by the first one (the
//   run's end, stopped or not, is turned into the first signal's end in the
//   executable's main).
// - Every other signal whose default is to end the process (SIGQUIT, SIGUSR1,
//   SIGALRM, SIGABRT, the real-time signals, ...): the files still being
//   written are removed, then the signal ends the process as it would have.
//   The faults of the program itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
//   SIGTRAP, SIGSYS) too, on a stack of their own: the fault comes back with
//   its default action, so that its diagnosis (a core dump) stays whole.
// - SIGPIPE and SIGXFSZ are ignored, so that a reader that went away or the
//   file-size limit is a write that fails, reported like any other.
// A signal that was ignored when the program started stays ignored (nohup).
#pragma once

#include "process/signal_handlers.h"

namespace flackershow {

class StopSignals {
 public:
  StopSignals();
  // Puts back what each signal did before.
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The number of the first stop signal received, 0 while none has come.
  static int received();

 private:
  SignalHandlers handlers_;
};

}  // namespace flackershow
