#include "recorder/recorder.h"

#include <memory>
#include <new>
#include <string>

#include "app/driver.h"
#include "app/frame.h"
#include "recorder/key_plan.h"
#include "recorder/progress.h"
#include "recorder/record_outputs.h"
#include "recorder/stop_signals.h"
#include "services/console.h"
#include "utf8/printable.h"

namespace flackershow {
namespace {

// Unwind the program: the last frame asked for has ended, a stop signal came
// (its number), or the keys left can no longer end the run.
struct RecordingDone {};
struct Interrupted {
  int signal;
};
// Unlike the two above, run does not catch this one: it reaches run_and_finish, which abandons the
// outputs and reports a usage error.
struct NeverEnds {};

// Keeps references to the options, host, outputs and progress, so all four must outlive it. The
// frame count starts at 0 and is never reset, so one Recorder serves one run.
class Recorder final : public Watcher {
 public:
  Recorder(const RecordOptions& options, const HeadlessHost& host, const Outputs& outputs,
           Progress& progress)
      : options_(options),
        host_(host),
        outputs_(outputs),
        progress_(progress),
        last_frame_(options.last_frame()) {
    // Later matches overwrite earlier ones, which leaves the index of the last such key, or
    // nothing when no key ends the animation.
    for (std::size_t i = 0; i < options.keys.size(); ++i) {
      if (ends_animation(options.keys[i])) last_esc_ = i;
    }
  }

  void title_done(const Machine& machine) override {
    for (const auto& output : outputs_) output->title(machine);
  }

  void key_polled(const Machine& machine, const Animation& animation) override {
    // Counted at the poll, so the first frame is 1. The tick and elapsed time are saved now
    // because the shot is made later, when the host's clock may have moved on.
    ++frame_;
    frame_open_ = true;
    poll_tick_ = host_.tick();
    poll_elapsed_ = host_.elapsed();
    check_keys(machine, animation);
  }

  void frame_done(const Machine& machine, const Animation& animation) override {
    // Cleared before delivery, so that an Esc ending the run before the next poll does not deliver
    // this frame twice.
    frame_open_ = false;
    deliver(machine, animation);
    progress_.update(frame_);
    // Both stops come after delivery, so the frame they count is already with the outputs. The
    // limit goes first: a signal during the last frame asked for still ends the run as done.
    if (last_frame_ && frame_ >= *last_frame_) throw RecordingDone{};
    if (const int signal = StopSignals::received()) throw Interrupted{signal};
  }

  // The run ended inside a frame (Esc): that frame counts, as it stands.
  void run_ended(const Machine& machine, const Animation& animation) {
    if (frame_open_) deliver(machine, animation);
    frame_open_ = false;
  }

  std::uint64_t frames() const { return frame_; }

 private:
  // The shot lives for this call only and refers to the running program's state, so an output must
  // copy whatever it needs later.
  void deliver(const Machine& machine, const Animation& animation) {
    const FrameShot shot{frame_,
                         poll_tick_,
                         poll_elapsed_,
                         options_.selected(frame_),
                         machine.screen.page(machine.screen.drawing_page()),
                         animation.demo};
    for (const auto& output : outputs_) output->frame(shot);
  }

  // The plan before the run takes each frame for one tick; a flood of keys
  // while a candle goes out can still push the last Esc out of the console's
  // queue, and this notices it at once. The host hands the script on in
  // order and the queue keeps the newest keys, so it holds the script's keys
  // [handed - queued, handed).
  void check_keys(const Machine& machine, const Animation& animation) const {
    // With a last frame the run ends without Esc, and a key text that already ends the animation
    // needs no Esc in the queue.
    if (last_frame_ || ends_animation(animation.demo.key_text)) return;
    // With 20 keys, none left and 15 queued, handed is 20 and first_queued is 5: a last Esc at
    // index 5 is still waiting, one at index 4 is gone. While the host still has keys to hand on,
    // nothing is decided.
    const std::size_t handed = options_.keys.size() - host_.keys_left();
    const std::size_t first_queued = handed - machine.console.queued_keys();
    if (handed == options_.keys.size() && !(last_esc_ && *last_esc_ >= first_queued)) {
      throw NeverEnds{};
    }
  }

  const RecordOptions& options_;
  const HeadlessHost& host_;
  const Outputs& outputs_;
  Progress& progress_;
  std::optional<std::uint64_t> last_frame_;
  // An index into options_.keys.
  std::optional<std::size_t> last_esc_;
  // True from key_polled to frame_done; tells run_ended whether a frame was cut short.
  bool frame_open_ = false;
  std::uint64_t frame_ = 0;
  std::uint32_t poll_tick_ = 0;
  std::uint64_t poll_elapsed_ = 0;
};

// How the program stopped, when it did not fail.
struct Ending {
  enum Kind { done, esc, interrupted } kind;
  int signal = 0;
};

Ending run(Machine& machine, Animation& animation, Recorder& recorder) {
  try {
    run_animation(machine, animation, recorder);
  } catch (const ProgramEnd&) {
    // Delivery can throw OutputFailed from inside this handler; it then leaves run and is handled
    // by the caller.
    recorder.run_ended(machine, animation);
    return {Ending::esc};
  } catch (const RecordingDone&) {
    return {Ending::done};
  } catch (const Interrupted& interrupted) {
    return {Ending::interrupted, interrupted.signal};
  }
}

// Used both for the plan made before the run and for a script that runs out during it.
std::string no_space_message(const RecordOptions& options, const TitlePlan& title) {
  if (!title.lost_space) {
    return "the title page waits for Space, and no scripted key is left (add --key TICK:space)";
  }
  return "the title page waits for Space: the space at tick " +
         std::to_string(options.keys[*title.lost_space].tick) + " was pushed out of the " +
         std::to_string(key_queue_capacity) +
         "-key queue by the keys typed after it at that tick (type it at a later tick)";
}

// The first frame after `last` that --frames selects, if any.
std::optional<std::uint64_t> first_missed(const RecordOptions& options, std::uint64_t last) {
  std::optional<std::uint64_t> first;
  for (const FrameRange& r : options.frames) {
    // For ranges 5-8 and 20-30 with last = 6, the first gives max(5, 7) = 7 and the second 20, so
    // the result is 7. Ranges may come in any order, as the smallest is kept.
    if (r.last > last) first = std::min(first.value_or(r.last), std::max(r.first, last + 1));
  }
  return first;
}

int report_ending(const Ending& ending, const RecordOptions& options, const Recorder& recorder,
                  std::FILE* errors) {
  const std::string held = ": outputs hold frames 1 to " + std::to_string(recorder.frames());
  if (ending.kind == Ending::interrupted) {
    report(errors, "interrupted at frame " + std::to_string(recorder.frames()) + held);
    // SIGINT, number 2, gives 130, as shells report it.
    return record_signalled + ending.signal;
  }
  // --until is a bound: only the frames that --frames selects are asked for.
  const auto missed = first_missed(options, recorder.frames());
  if (ending.kind == Ending::esc && missed) {
    report(errors, "Esc ended the run at frame " + std::to_string(recorder.frames()) +
                       ", before frame " + std::to_string(*missed) + " that was asked for" + held);
    return record_frames_missed;
  }
  return record_ok;
}

// Also reaches outputs whose open() never ran, when an earlier one failed to open.
void abandon(const Outputs& outputs) {
  for (const auto& output : outputs) output->abandon();
}

int run_and_finish(const RecordOptions& options, const Outputs& outputs, const TitlePlan& title,
                   std::FILE* errors) {
  HeadlessHost host(options.start_tick, options.keys);
  auto machine = std::make_unique<Machine>(host);
  auto animation = std::make_unique<Animation>();
  // On standard error when it is a terminal; wiped before any message.
  Progress progress(errors, !options.quiet, options.last_frame().value_or(0));
  Recorder recorder(options, host, outputs, progress);
  try {
    for (const auto& output : outputs) output->open();
    const Ending ending = run(*machine, *animation, recorder);
    for (const auto& output : outputs) output->finish();
    progress.finish();
    return report_ending(ending, options, recorder, errors);
  } catch (const RunError& error) {
    progress.finish();
    abandon(outputs);
    std::fprintf(errors, "%s\n", machine->console.report(error).c_str());
    return record_run_error;
  } catch (const ScriptExhausted&) {
    progress.finish();
    abandon(outputs);
    report(errors, no_space_message(options, title));
    return record_no_key;
  } catch (const NeverEnds&) {
    progress.finish();
    abandon(outputs);
    report_usage(errors,
                 "the run would never end: the last esc key is pushed out of the " +
                     std::to_string(key_queue_capacity) +
                     "-key queue while a candle goes out; give --frames, --until or an esc key "
                     "after the others");
    return record_usage_error;
  } catch (const OutputFailed& failed) {
    progress.finish();
    abandon(outputs);
    report(errors, failed.message);
    return failed.interrupted ? record_signalled + StopSignals::received() : record_output_failed;
  } catch (const std::bad_alloc&) {
    // What the run held is given back by now; the line needs no more.
    progress.finish();
    abandon(outputs);
    std::fputs(out_of_memory_line, errors);
    return record_output_failed;
  }
}

}  // namespace

void report(std::FILE* errors, std::string_view message) {
  std::fprintf(errors, "flackershow-record: %s\n", printable(message).c_str());
}

void report_usage(std::FILE* errors, std::string_view message) {
  report(errors, message);
  std::fputs("(try --help)\n", errors);
}

int record(const RecordOptions& options, std::FILE* errors) {
  // Declared before the outputs, so it is destroyed after them.
  const StopSignals signals;
  const Outputs outputs = make_outputs(options);
  if (auto clash = same_file(outputs)) {
    report_usage(errors, *clash);
    return record_usage_error;
  }
  if (auto usage = never_ending(options)) {
    report_usage(errors, usage->message);
    return record_usage_error;
  }
  // Kept for the run as well, where it words the message if the script still runs out.
  const TitlePlan title = plan_title(options.keys);
  if (!title.passes) {
    report(errors, no_space_message(options, title));
    return record_no_key;
  }
  return run_and_finish(options, outputs, title, errors);
}

}  // namespace flackershow
