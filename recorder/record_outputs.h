// What a recording writes, as one list of outputs of one shape: each is
// opened before the run, sees the title page and every frame, and is finished
// after the last frame or, when the run fails, abandoned, which removes
// whatever it left unfinished. Every output writes through StagedFile
// (media/staged_file.h), so no partial file remains, and names its files for
// the same-file check.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/animation.h"
#include "recorder/record_options.h"
#include "services/machine.h"

namespace flackershow {

// An output could not be written: a message naming it, its path and the
// system's reason.
struct OutputFailed {
  std::string message;
  bool interrupted = false;  // a stop signal ended a wait for a FIFO's reader
};

// A frame as it ends.
struct FrameShot {
  std::uint64_t number;   // 1, 2, ... over the whole run
  std::uint32_t tick;     // the tick of the day when its key poll ran
  std::uint64_t elapsed;  // the ticks since the start then
  bool selected;          // named by --frames
  const Page& page;       // its picture
  const DemoState& demo;
};

// The file an output writes, for the same-file check.
struct OutputName {
  std::string option;  // as on the command line: "--trace"
  std::string path;
  // Set when `path` is a folder that gets DIR/frame-NNNNNN.png for the frames
  // these options select.
  const RecordOptions* frames_in = nullptr;
};

class Output {
 public:
  virtual ~Output() = default;

  virtual OutputName name() const = 0;
  // Whether it takes every frame, rather than only those of --frames.
  virtual bool every_frame() const = 0;

  // Each throws OutputFailed when the output cannot be written.
  // Before the run: creates what it writes into.
  virtual void open() {}
  // The title page, as Space ends it.
  virtual void title(const Machine&) {}
  // Each frame as it ends.
  virtual void frame(const FrameShot&) {}
  // After the last frame: completes the output under its own name.
  virtual void finish() {}

  // The run failed: removes whatever is unfinished. Never throws.
  virtual void abandon() noexcept {}
};

using Outputs = std::vector<std::unique_ptr<Output>>;

// The outputs the options ask for: title, trace, pictures, GIF, video, title
// picture. A new kind
// of output is a class of this shape and one line here; the same-file check,
// the temporary names, the statuses and the stop signals then hold for it.
Outputs make_outputs(const RecordOptions& options);

// A usage message when two outputs would write one file (the same file as
// the system sees it, or the same path once links are followed).
std::optional<std::string> same_file(std::span<const std::unique_ptr<Output>> outputs);

}  // namespace flackershow
