// The program run in-process over a headless host, watched frame by frame:
// the one way the tests and benchmarks run it and collect what it drew.
//
// A run stops where the caller asks (after a frame, or as the title page
// ends), or where the program itself stops: Esc ends it, or its title page
// waits for a key the script never types.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/animation.h"
#include "app/watcher.h"
#include "hosts/headless/headless_host.h"
#include "services/machine.h"

namespace flackershow::testing {

// Space typed ahead, at tick 0: what starts the candle at once.
std::vector<ScriptedKey> space_first();
// The tick of the day at noon, where a run's clock starts by default.
std::uint32_t noon_tick();

// A frame as it ends.
struct FrameSeen {
  std::uint64_t number;  // 1, 2, ... over the whole run, across candles
  std::uint64_t polled;  // virtual ticks since the start when its key poll ran
  std::uint32_t tick;    // the clock's tick count then
  const Machine& machine;
  const Animation& animation;
  // The page this frame drew, as it stands now.
  const Page& page() const { return machine.screen.page(machine.screen.drawing_page()); }
};
using OnFrame = std::function<void(const FrameSeen&)>;

enum class RunEnd {
  stopped,        // where the caller asked
  program_ended,  // by the program itself (Esc); status() says with what
  title_waits,    // the title page waits for a key never typed
};

// Thrown by a watcher of the caller's own to stop the run where it stands.
struct StopRun {};

// A machine and the animation over a headless host whose clock starts at
// `start_tick` and whose keyboard types `keys`. Run it once.
class HeadlessRun {
 public:
  explicit HeadlessRun(std::vector<ScriptedKey> keys = space_first(),
                       std::uint32_t start_tick = noon_tick());

  // Runs until frame `frames` has ended (0: until the title page has read
  // its Space), calling `on_frame` as each frame ends.
  RunEnd run(std::uint64_t frames, const OnFrame& on_frame = {});
  // Runs under `watcher`, which stops the run by throwing StopRun.
  RunEnd run(Watcher& watcher);

  // The exit status the program ended with, after RunEnd::program_ended.
  int status() const { return status_; }
  // The text screen as the title page read its Space.
  const TextScreen& title() const { return *title_; }

  HeadlessHost host;
  std::unique_ptr<Machine> machine;
  std::unique_ptr<Animation> animation;

 private:
  std::unique_ptr<TextScreen> title_;
  int status_ = 0;
};

// The title page and the pages of frames 1..n of a run (fewer where the
// program stops first), each as its frame left it.
struct Pages {
  TextScreen title{};
  std::vector<std::unique_ptr<Page>> pages;
  RunEnd end = RunEnd::stopped;
};
Pages collect_pages(std::uint64_t frames, std::vector<ScriptedKey> keys = space_first(),
                    std::uint32_t start_tick = noon_tick());

}  // namespace flackershow::testing
