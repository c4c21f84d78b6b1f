// The web page's program: runs the candle over the web host, tells the page
// what the program is doing (window.flackershow), shows the end, and runs it
// again when asked, for as long as the page is open. The page's address says
// how a run begins: with `?no-title` the candle burns at once.
#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <memory>

#include "app/watcher.h"
#include "entry/run.h"
#include "hosts/web/web_host.h"

// The page's side (hosts/web/page.js). state: 0 the title page, 1 running,
// 2 ended with `status`.
EM_JS(void, page_state, (int state, int status), { flackershowPage.setState(state, status); });
EM_JS(void, page_frames, (int frames), { flackershowPage.setFrames(frames); });
EM_JS(int, page_starts_burning, (), { return flackershowPage.startsBurning() ? 1 : 0; });
// Resolves when "Run again" is chosen.
EM_ASYNC_JS(void, page_wait_again, (), { await flackershowPage.waitAgain(); });

namespace {

constexpr int page_title = 0;
constexpr int page_running = 1;
constexpr int page_ended = 2;

// What the program is doing, as the page reports it: the title page until
// the program has read its Space, then the candle, with the number of the
// frame on the screen (the frame just ended: the next page shown is its).
class PageState final : public flackershow::Watcher {
 public:
  void title_done(const flackershow::Machine&) override { page_state(page_running, 0); }
  void frame_done(const flackershow::Machine&, const flackershow::Animation&) override {
    page_frames(++frames_);
  }
  void begin(flackershow::Start start) {
    frames_ = 0;
    page_frames(0);
    if (start == flackershow::Start::title) page_state(page_title, 0);
  }

 private:
  int frames_ = 0;
};

}  // namespace

// A key-down event from the page, its code already in the host's code buffer.
// 0: a key for the program (the page keeps its default action from the
// browser), 1: the browser's own, 2: Alt+Enter, 3: no key.
extern "C" EMSCRIPTEN_KEEPALIVE int flackershow_key_down(flackershow::WebHost* host,
                                                         unsigned modifiers) {
  return static_cast<int>(host->key_down(modifiers).kind);
}

// Whether the canvas can be seen.
extern "C" EMSCRIPTEN_KEEPALIVE void flackershow_visible(flackershow::WebHost* host, int visible) {
  host->set_visible(visible != 0);
}

// The canvas has a new size: 640 * fx x 350 * fy. Its pixels.
extern "C" EMSCRIPTEN_KEEPALIVE std::uint32_t* flackershow_resize(flackershow::WebHost* host,
                                                                  int fx, int fy) {
  return host->resize(fx, fy);
}

int main() {
  auto host = std::make_unique<flackershow::WebHost>();
  const auto start =
      page_starts_burning() != 0 ? flackershow::Start::burning : flackershow::Start::title;
  PageState state;
  for (;;) {
    host->begin_run();
    state.begin(start);
    const int status = flackershow::run_on_host(*host, stderr, start, state);
    page_state(page_ended, status);
    page_wait_again();
  }
}
