// The window host: the machine's screen in an SDL2 window, its keyboard and
// the PC clock from the local time of day.
//
// Implements:
//   - a window titled "flackershow", resizable, first sized to the largest
//     4:3 size whose height is a whole multiple of 350 rows that fits the
//     desktop; the picture kept 4:3, centred with black bars, scaled sharply
//     (sharp_scaler.h) at the window's real pixel size; Alt+Enter toggles
//     desktop fullscreen;
//   - the picture drawn on the processor into the window's surface (on X11
//     shared memory), only the part that changed since the last one: a frame
//     costs little also where the only GL is a software one (Xvfb);
//   - the text screen in an 8 x 14 font, 80 x 25 cells filling 640 x 350;
//   - keys through the PC key table (sdl_keys.h), repeats included;
//   - ticks since local midnight; waits that sleep on SDL events with the next
//     tick boundary as deadline, redrawing on expose and resize meanwhile;
//   - closing the window, SIGINT and SIGTERM end the run: the next call that
//     handles events throws ProgramEnd{0}.
// With FLACKERSHOW_FRAME_LOG=path in the environment, it writes one line per
// presented screen to path: "text" or "page" and the CLOCK_REALTIME time in
// nanoseconds once the picture has gone to the display.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "services/host.h"

namespace flackershow {

struct SdlState;

class SdlHost final : public Host {
 public:
  // Opens the window and shows it black. Without a display (none named, none
  // answering, or only SDL's invisible drivers): none, and `why` says so.
  static std::unique_ptr<SdlHost> open(std::string& why);

  SdlHost(const SdlHost&) = delete;
  SdlHost& operator=(const SdlHost&) = delete;
  ~SdlHost() override;

  void show_text(const TextScreen& text) override;
  void show_page(const Page& page) override;
  std::optional<KeyPress> next_key() override;
  std::uint32_t ticks() override;
  void wait_tick(std::uint32_t seen) override;
  void wait_key() override;
  // Closes the window and shuts SDL down; a second call does nothing.
  void restore() override;

 private:
  explicit SdlHost(std::unique_ptr<SdlState> state);
  std::unique_ptr<SdlState> s_;
};

}  // namespace flackershow
