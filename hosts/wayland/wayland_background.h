// The candle as the desktop's background on a Wayland compositor that offers
// the layer shell (layer_shell.h), as a wallpaper program draws one: what
// --root means on Wayland, where there is no root window.
//
// Implements:
//   - one surface on every output, in the background layer, anchored to all
//     its edges, over the whole output (exclusive zone -1), taking no keys;
//     outputs added later get theirs, and an output removed takes its own
//     away; no ordinary window;
//   - the picture at each output's size (in its buffer scale), kept 4:3,
//     centred with black bars and scaled sharply (picture/sharp_scaler.h);
//     the text screen in the 8 x 14 font, as in the window;
//   - frames in shared memory, two buffers per output, each brought up to
//     date only where it lags, damage only where the picture changed; a new
//     frame only once the compositor asked for one (a frame callback), so
//     nothing is drawn while the background is covered: what changed
//     meanwhile is drawn when it is seen again;
//   - no keys; ticks since local midnight; waits that sleep on the
//     compositor's connection with the next tick boundary as deadline;
//   - SIGINT, SIGTERM, SIGHUP and SIGQUIT end the run with 128 + the signal's
//     number (end_signals.h); a lost compositor with one line and status 1;
//   - the frame log (frame_log.h): "start" (host wayland-background), "page"
//     or "text" each time the program showed one, and "draw" (field output,
//     the compositor's name for it) each time an output was sent a frame.
#pragma once

#include <memory>
#include <string>

#include "services/host.h"

namespace flackershow {

struct BackgroundState;

class WaylandBackgroundHost final : public Host {
 public:
  // Connects to the compositor WAYLAND_DISPLAY names and puts a surface on
  // every output. Without a compositor, or one without the layer shell or
  // shared memory: none, and `why` says which.
  static std::unique_ptr<WaylandBackgroundHost> open(std::string& why);

  WaylandBackgroundHost(const WaylandBackgroundHost&) = delete;
  WaylandBackgroundHost& operator=(const WaylandBackgroundHost&) = delete;
  ~WaylandBackgroundHost() override;

  void show_text(const TextScreen& text) override;
  void show_page(const Page& page) override;
  // Never a key; ends the run once a signal came or the compositor went.
  std::optional<KeyPress> next_key() override;
  std::uint32_t ticks() override;
  void wait_tick(std::uint32_t seen) override;
  void wait_key() override;
  // Takes every surface away, lets go of the compositor and puts the signals
  // back; a second call does nothing.
  void restore() override;

 private:
  explicit WaylandBackgroundHost(std::unique_ptr<BackgroundState> state);
  std::unique_ptr<BackgroundState> s_;
};

}  // namespace flackershow
