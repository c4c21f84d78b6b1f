// The window host: the machine's screen in an SDL2 window, its keyboard and
// the PC clock from the local time of day.
//
// Implements:
//   - a window titled "flackershow", resizable, first sized to the largest
//     4:3 size whose height is a whole multiple of 350 rows that fits the
//     desktop, or to the scale asked for (clamped to the desktop, with a note
//     on standard error); the picture kept 4:3, centred with black bars,
//     scaled sharply (picture/sharp_scaler.h) at the window's real pixel size;
//   - the picture drawn on the processor, only the part that changed since
//     the last one, into the window's surface (on X11 shared memory), or on
//     Wayland into shared-memory buffers of our own (wayland_surface.h), held
//     back while the compositor does not want a frame: a frame costs little
//     also where the only GL is a software one;
//   - the text screen in an 8 x 14 font, 80 x 25 cells filling 640 x 350;
//   - keys through the PC key table (sdl_keys.h), repeats included;
//   - the window's own keys (window_rules.h), which never reach the program:
//     Alt+Enter toggles desktop fullscreen; PrintScreen saves the picture as a PNG in the
//     pictures folder (screenshot.h), the title naming the file (or why it
//     could not be saved) for two seconds; Pause holds the picture, the title
//     saying "paused", until the next key, which is dropped (the clock goes
//     on meanwhile, as the PC's did);
//   - ticks since local midnight; waits that sleep on SDL events with the next
//     tick boundary as deadline, redrawing on expose and resize meanwhile;
//   - closing the window ends the run with status 0, SIGINT, SIGTERM, SIGHUP
//     and SIGQUIT with 128 + the signal's number (end_signals.h): the next
//     call that handles events throws ProgramEnd; a lost display connection
//     ends the process with one line and status 1 (x11_connection.h; on
//     Wayland the next call that handles events throws ProgramEnd{1});
//   - the frame log (frame_log.h): "start" (host window), and "text" or
//     "page" once a picture has gone to the display.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "hosts/common/window_options.h"
#include "picture/geometry.h"
#include "services/host.h"

namespace flackershow {

struct SdlState;

class SdlHost final : public Host {
 public:
  // Opens the window and shows it black. Without a display (none named, none
  // answering, or only SDL's invisible drivers): none, and `why` says so.
  static std::unique_ptr<SdlHost> open(const WindowOptions& options, std::string& why);

  SdlHost(const SdlHost&) = delete;
  SdlHost& operator=(const SdlHost&) = delete;
  ~SdlHost() override;

  void show_text(const TextScreen& text) override;
  void show_page(const Page& page) override;
  std::optional<KeyPress> next_key() override;
  std::uint32_t ticks() override;
  void wait_tick(std::uint32_t seen) override;
  void wait_key() override;
  // Closes the window, shuts SDL down and puts the signals back; a second
  // call does nothing.
  void restore() override;

 private:
  explicit SdlHost(std::unique_ptr<SdlState> state);
  std::unique_ptr<SdlState> s_;
};

}  // namespace flackershow
