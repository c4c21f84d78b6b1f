/*
 * Runs the animation over a headless host and turns each way it can stop into a RunEnd. Both forms
 * of run meet in the one that takes a watcher, which wraps it in a TitleKeeper and starts
 * run_animation. Stops travel as exceptions through the animation and are caught there.
 * collect_pages sits on top and copies each page as its frame ends.
 */
#include "tests/support/headless_run.h"

#include <utility>

#include "app/driver.h"

namespace flackershow::testing {
namespace {

// Counts the frames, notes each key poll's time, and stops the run after the
// last frame asked for.
class Counter final : public Watcher {
 public:
  Counter(const HeadlessHost& host, std::uint64_t frames, const OnFrame& on_frame)
      : host_(host), frames_(frames), on_frame_(on_frame) {}

  void title_done(const Machine&) override {
    // Zero frames must stop here: number_ is at least 1 when frame_done compares it, so it would
    // not match.
    if (frames_ == 0) throw StopRun{};
  }
  void key_polled(const Machine&, const Animation&) override {
    // Noted at the poll because the clock may have moved on by the end of the frame.
    polled_ = host_.elapsed();
    tick_ = host_.tick();
  }
  void frame_done(const Machine& machine, const Animation& animation) override {
    ++number_;
    // Calling an empty std::function would throw, and the default on_frame is empty. The call
    // comes before the stop, so the last frame is seen too.
    if (on_frame_) on_frame_(FrameSeen{number_, polled_, tick_, machine, animation});
    if (number_ == frames_) throw StopRun{};
  }

 private:
  const HeadlessHost& host_;
  std::uint64_t frames_;
  const OnFrame& on_frame_;
  std::uint64_t number_ = 0, polled_ = 0;
  std::uint32_t tick_ = 0;
};

// Keeps the title page for a watcher of the caller's own.
class TitleKeeper final : public Watcher {
 public:
  TitleKeeper(Watcher& inner, TextScreen& title) : inner_(inner), title_(title) {}
  void title_done(const Machine& machine) override {
    // Copied before the inner watcher is told, since that one may throw StopRun from title_done,
    // as Counter does for zero frames.
    title_ = machine.state.text;
    inner_.title_done(machine);
  }
  void key_polled(const Machine& m, const Animation& a) override { inner_.key_polled(m, a); }
  void frame_done(const Machine& m, const Animation& a) override { inner_.frame_done(m, a); }

 private:
  Watcher& inner_;
  TextScreen& title_;
};

}  // namespace

std::vector<ScriptedKey> space_first() { return {{0, KeyPress{' ', 0x39}}}; }
std::uint32_t noon_tick() { return tick_of_day(12 * 3600.0); }

// The header declares host ahead of machine, so it is already built when Machine takes it.
HeadlessRun::HeadlessRun(std::vector<ScriptedKey> keys, std::uint32_t start_tick)
    : host(start_tick, std::move(keys)),
      machine(std::make_unique<Machine>(host)),
      animation(std::make_unique<Animation>()),
      title_(std::make_unique<TextScreen>()) {}

RunEnd HeadlessRun::run(std::uint64_t frames, const OnFrame& on_frame) {
  Counter counter(host, frames, on_frame);
  return run(counter);
}

RunEnd HeadlessRun::run(Watcher& watcher) {
  TitleKeeper keeper(watcher, *title_);
  try {
    run_animation(*machine, *animation, keeper);
  } catch (const StopRun&) {
    return RunEnd::stopped;
  } catch (const ProgramEnd& end) {
    // The status is set on this path only; after the other ends it keeps its old value.
    status_ = end.status;
    return RunEnd::program_ended;
  } catch (const ScriptExhausted&) {
    return RunEnd::title_waits;
  }
}

Pages collect_pages(std::uint64_t frames, std::vector<ScriptedKey> keys, std::uint32_t start_tick) {
  HeadlessRun run(std::move(keys), start_tick);
  Pages out;
  out.end = run.run(frames, [&](const FrameSeen& frame) {
    // A copy, because later frames draw over the machine's pages.
    out.pages.push_back(std::make_unique<Page>(frame.page()));
  });
  out.title = run.title();
  return out;
}

}  // namespace flackershow::testing
