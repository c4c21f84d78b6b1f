// Lets a caller watch a run without changing it.
#pragma once

#include "app/animation.h"
#include "services/machine.h"

namespace flackershow {

// Lets a caller watch the run without changing it; the recorder's trace and
// pictures come from here. Every call is made at a point the program passes
// anyway; the default does nothing.
class Watcher {
 public:
  virtual ~Watcher() = default;
  // wait_for_space has just read the space; the title page is still there.
  virtual void title_done(const Machine&) {}
  // Step 4 of a frame has read (or not read) a key.
  virtual void key_polled(const Machine&, const Animation&) {}
  // A frame has ended, after its last step.
  virtual void frame_done(const Machine&, const Animation&) {}
};

// The watcher of a run nobody watches.
Watcher& no_watcher();

}  // namespace flackershow
