// SIGINT, SIGTERM and SIGHUP during a recording. The first one asks the run to
// stop at the end of its frame (received() tells it); a second one, while the
// outputs are being completed, removes the files still being written and ends
// the process at once with 128 + the first one's number. A signal that was
// ignored when the program started stays ignored (nohup).
#pragma once

namespace flackershow {

class StopSignals {
 public:
  StopSignals();
  // Puts back what each signal did before.
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The number of the first signal received, 0 while none has come.
  static int received();
};

}  // namespace flackershow
