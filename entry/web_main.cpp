// The web page's program: runs the candle over the web host, shows the end,
// and runs it again when asked, for as long as the page is open.
#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <memory>

#include "app/driver.h"
#include "app/watcher.h"
#include "entry/run.h"
#include "hosts/web/web_host.h"

namespace {

// Tells the host when a frame of the animation ends, so that the page can
// say which frame is on the screen.
class FrameCounter final : public flackershow::Watcher {
 public:
  explicit FrameCounter(flackershow::WebHost& host) : host_(host) {}
  void frame_done(const flackershow::Machine&, const flackershow::Animation&) override {
    host_.frame_done();
  }

 private:
  flackershow::WebHost& host_;
};

}  // namespace

// A key-down event from the page, its code already in the host's code buffer.
// 0: a key for the program (the page keeps its default action from the
// browser), 1: the browser's own, 2: Alt+Enter, 3: no key.
extern "C" EMSCRIPTEN_KEEPALIVE int flackershow_key_down(flackershow::WebHost* host,
                                                         unsigned modifiers) {
  return static_cast<int>(host->key_down(modifiers).kind);
}

// The canvas has a new size: 640 * fx x 350 * fy. Its pixels.
extern "C" EMSCRIPTEN_KEEPALIVE std::uint32_t* flackershow_resize(flackershow::WebHost* host,
                                                                  int fx, int fy) {
  return host->resize(fx, fy);
}

int main() {
  auto host = std::make_unique<flackershow::WebHost>();
  FrameCounter counter(*host);
  for (;;) {
    host->begin_run();
    auto program = std::make_unique<flackershow::Animation>();
    const int status = flackershow::run_guarded(*host, stderr, [&](flackershow::Machine& machine) {
      flackershow::run_animation(machine, *program, counter);
    });
    host->end_run(status);
  }
}
