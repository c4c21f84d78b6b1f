// The signals that end a run in the window: SIGINT, SIGTERM, SIGHUP and
// SIGQUIT. Their handler only notes the signal; the host sees it at its next
// look at the events and ends the run with status 128 + the signal's number,
// after putting the screen back. SIGXFSZ is ignored meanwhile, so that a
// screenshot past the file-size limit fails as a write and the run goes on.
#pragma once

#include "process/signal_handlers.h"

namespace flackershow {

class EndSignals {
 public:
  EndSignals() = default;
  EndSignals(const EndSignals&) = delete;
  EndSignals& operator=(const EndSignals&) = delete;
  ~EndSignals() { restore(); }

  // Catches the signals; one ignored at start (nohup, a background job of a
  // script) stays ignored, as a shell expects.
  void install();
  // Puts back what was there before install(); a second call does nothing.
  void restore();

  // The first of the signals caught since install(), or 0.
  static int caught();

 private:
  bool installed_ = false;
  SignalHandlers handlers_;
};

}  // namespace flackershow
