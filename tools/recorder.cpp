/*
 * Runs the program over a scripted host and turns its frames into pictures, a GIF and a trace. The
 * recorder is a watcher: open comes before the run, then key_polled numbers and times a frame,
 * frame_done writes it, and finish closes the outputs. The run is stopped by exceptions, which
 * record sorts into normal ends and failures and maps to an exit status.
 */
#include "tools/recorder.h"

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "app/driver.h"
#include "media/gif_writer.h"
#include "media/png_writer.h"

namespace flackershow {
namespace {

// Stops the run after the last frame asked for.
struct RecordingDone {};
// An output could not be written; the message says which.
struct OutputFailed {
  std::string message;
};

class Recorder final : public Watcher {
 public:
  Recorder(const RecordOptions& options, const HeadlessHost& host)
      : options_(options), host_(host), last_frame_(options.last_frame()) {}

  void open() {
    if (!options_.trace_path.empty()) {
      trace_.reset(std::fopen(options_.trace_path.c_str(), "w"));
      if (!trace_) fail("cannot write the trace to " + options_.trace_path);
      // The column order must match the format in write_trace_row.
      std::fputs(
          "frame,tick,clock_seconds,burn_depth,burn_interval,next_burn_time,drop_row,drop_shift,"
          "smoke_rise,sway_offset,key\n",
          trace_.get());
    }
    if (!options_.gif_path.empty()) {
      gif_ = std::make_unique<GifWriter>();
      std::string error;
      if (!gif_->open(options_.gif_path, error)) fail(error);
      pending_ = std::make_unique<Page>();
    }
    // The folder is made only when pictures are wanted. One that already exists is not an error.
    if (!options_.frames.empty()) {
      std::error_code error;
      std::filesystem::create_directories(options_.out_dir, error);
      if (error) fail("cannot create the folder " + options_.out_dir + ": " + error.message());
    }
  }

  void title_done(const Machine& machine) override {
    if (options_.title_path.empty()) return;
    std::unique_ptr<std::FILE, Close> file(std::fopen(options_.title_path.c_str(), "w"));
    if (!file) fail("cannot write the title page to " + options_.title_path);
    for (int row = 0; row < text_rows; ++row) {
      for (int column = 0; column < text_columns; ++column) {
        std::fputc(machine.state.text[row * text_columns + column].character, file.get());
      }
      std::fputc('\n', file.get());
    }
    // Buffered text may reach the disk only at the close, so its result is checked. Releasing the
    // pointer first keeps the deleter from closing the file again.
    if (std::fclose(file.release()) != 0)
      fail("cannot write the title page to " + options_.title_path);
  }

  void key_polled(const Machine&, const Program&) override {
    // Counting before use makes the first frame 1, as FrameRange numbers them.
    ++frame_;
    frame_open_ = true;
    // The time is taken here and kept, because write_frame runs later and must report the moment
    // of the poll.
    poll_tick_ = host_.tick();
    poll_elapsed_ = host_.elapsed();
  }

  void frame_done(const Machine& machine, const Program& program) override {
    frame_open_ = false;
    write_frame(machine, program);
    // The throw follows the write, so the last frame asked for is in the outputs.
    if (last_frame_ && frame_ >= *last_frame_) throw RecordingDone{};
  }

  // The run ended inside a frame (Esc): that frame counts, as it stands.
  void run_ended(const Machine& machine, const Program& program) {
    // The flag is set only between key_polled and frame_done, so a run that ends between frames
    // does not write the same one twice.
    if (frame_open_) write_frame(machine, program);
    frame_open_ = false;
  }

  void finish() {
    if (gif_) {
      // The last frame has no successor to set its delay, so it is shown for one tick.
      if (has_pending_) add_gif_frame(pending_elapsed_ + 1);
      std::string error;
      if (!gif_->finish(error)) fail(error);
    }
    if (trace_ && std::fclose(trace_.release()) != 0) {
      fail("cannot write the trace to " + options_.trace_path);
    }
  }

 private:
  struct Close {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };

  [[noreturn]] static void fail(std::string message) { throw OutputFailed{std::move(message)}; }

  void write_frame(const Machine& machine, const Program& program) {
    const Page& page = machine.screen.page(machine.screen.drawing_page());
    if (trace_) write_trace_row(program.demo);
    const bool selected = options_.selected(frame_);
    if (selected) {
      // The longest name fits: 6 characters, up to 20 digits, 4 for the extension and the closing
      // null make 31.
      char name[32];
      std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(frame_));
      std::string error;
      std::string path = (std::filesystem::path(options_.out_dir) / name).string();
      if (!write_png(path, page, error)) fail(error);
    }
    // Without a frame list the GIF takes every frame. With one, a kept frame also covers the gap
    // to the next: if 5 and 100 are chosen, 5 stays until 100 was polled.
    if (gif_ && (selected || options_.frames.empty())) {
      // A frame's delay is known once the next one comes: keep one pending.
      if (has_pending_) add_gif_frame(poll_elapsed_);
      *pending_ = page;
      pending_elapsed_ = poll_elapsed_;
      has_pending_ = true;
    }
  }

  // Centiseconds by cumulative rounding of the ticks since the first frame,
  // so that 18.2 frames a second come out as 5, 6, 5, 6, ...
  void add_gif_frame(std::uint64_t next_elapsed) {
    // Rounding the running total, not each delay, keeps the error from adding up: at 18.2 ticks a
    // second, 1, 2 and 3 ticks round to 5, 11 and 16, giving delays of 5, 6 and 5.
    auto centiseconds = [&](std::uint64_t elapsed) {
      return std::llround(static_cast<double>(elapsed - gif_origin_) * 100.0 / ticks_per_second);
    };
    // On the first call the pending frame is the first one kept, so time counts from it and not
    // from the start of the run.
    if (!gif_started_) {
      gif_origin_ = pending_elapsed_;
      gif_started_ = true;
    }
    auto delay = static_cast<int>(centiseconds(next_elapsed) - centiseconds(pending_elapsed_));
    std::string error;
    if (!gif_->add_frame(*pending_, delay, error)) fail(error);
  }

  void write_trace_row(const DemoState& demo) {
    // The column holds byte values, such as 32 or 0+59, and stays empty for any other length.
    char key[16] = "";
    if (demo.key_text.length == 1) {
      std::snprintf(key, sizeof key, "%u", demo.key_text.bytes[0]);
    } else if (demo.key_text.length == 2) {
      std::snprintf(key, sizeof key, "%u+%u", demo.key_text.bytes[0], demo.key_text.bytes[1]);
    }
    // 17 significant digits let a double be read back exactly, and 9 do so for a float.
    std::fprintf(trace_.get(), "%llu,%u,%.17g,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,%s\n",
                 static_cast<unsigned long long>(frame_), poll_tick_, poll_tick_ * seconds_per_tick,
                 static_cast<double>(demo.burn_depth), static_cast<double>(demo.burn_interval),
                 static_cast<double>(demo.next_burn_time), static_cast<double>(demo.drop_row),
                 static_cast<double>(demo.drop_shift), static_cast<double>(demo.smoke_rise),
                 static_cast<double>(demo.frame_sway.sway_offset), key);
  }

  // Both references must outlive the recorder; record declares the host before it.
  const RecordOptions& options_;
  const HeadlessHost& host_;
  std::optional<std::uint64_t> last_frame_;
  std::unique_ptr<std::FILE, Close> trace_;
  std::unique_ptr<GifWriter> gif_;
  std::unique_ptr<Page> pending_;
  bool has_pending_ = false, gif_started_ = false, frame_open_ = false;
  std::uint64_t pending_elapsed_ = 0, gif_origin_ = 0;
  std::uint64_t frame_ = 0;
  std::uint32_t poll_tick_ = 0;
  std::uint64_t poll_elapsed_ = 0;
};

}  // namespace

int record(const RecordOptions& options, std::FILE* errors) {
  HeadlessHost host(options.start_tick, options.keys);
  // The machine lives outside the try because the RunError handler still needs its console.
  auto machine = std::make_unique<Machine>(host);
  auto program = std::make_unique<Program>();
  Recorder recorder(options, host);
  try {
    recorder.open();
    // The inner try takes the two normal ends, so finish still runs after them. Other exceptions
    // go to the outer handlers and skip it; the trace is then closed by its deleter.
    try {
      run_program(*machine, *program, recorder);
    } catch (const ProgramEnd&) {
      recorder.run_ended(*machine, *program);
    } catch (const RecordingDone&) {
    }
    recorder.finish();
    return record_ok;
  } catch (const RunError& error) {
    std::fprintf(errors, "%s\n", machine->console.report(error).c_str());
    return record_run_error;
  } catch (const ScriptExhausted& exhausted) {
    std::fprintf(errors,
                 "flackershow-record: the title page waits for Space, and no scripted key is "
                 "left (add --key TICK:space)\n");
    return record_no_key;
  } catch (const OutputFailed& failed) {
    std::fprintf(errors, "flackershow-record: %s\n", failed.message.c_str());
    return record_output_failed;
  }
}

}  // namespace flackershow
