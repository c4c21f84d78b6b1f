// The Windows host: the machine's screen in a Win32 window, its keyboard and
// the PC clock from the local time of day.
//
// Implements:
//   - a window of its own class titled "flackershow", resizable, first sized
//     as the Linux window is (picture/geometry.h: the largest 4:3 size whose
//     height is a whole multiple of 350 rows that fits the work area, or the
//     scale asked for); the picture kept 4:3, centred with black bars, scaled
//     sharply (picture/sharp_scaler.h) at the window's real pixel size (the
//     process is DPI aware);
//   - the picture scaled into a DIB section and copied to the window, only
//     the part that changed since the page last shown (picture/page_diff.h);
//     the whole of it on WM_PAINT and after a resize;
//   - the text screen in the 8 x 14 font, 80 x 25 cells filling 640 x 350;
//   - keys through the PC key table (win32_keys.h), repeats included;
//   - the window's own keys (window_rules.h), which never reach the program:
//     Alt+Enter toggles
//     borderless fullscreen on the window's monitor; Pause holds the picture,
//     the title saying "paused", until the next key, which is dropped (the
//     clock goes on meanwhile); PrintScreen is left to Windows; Alt+F4 closes
//     the window, as Windows programs do;
//   - ticks since local midnight; waits that sleep on the message queue and a
//     high-resolution waitable timer set to the next tick boundary (where
//     Windows has none, an ordinary one with the timer resolution raised to
//     1 ms for the run);
//   - closing the window ends the run with status 0: the next call that
//     handles messages throws ProgramEnd;
//   - the frame log (hosts/common/frame_log.h): "start" (host win32), "timer"
//     ("high-resolution" or "1ms"), "text" or "page" once a picture has gone
//     to the window, "size W H" for each new client size and "fullscreen 0|1".
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "hosts/common/window_options.h"
#include "services/host.h"

namespace flackershow {

struct Win32State;

class Win32Host final : public Host {
 public:
  // Opens the window and shows it black; none if it cannot, and `why` says
  // why.
  static std::unique_ptr<Win32Host> open(const WindowOptions& options, std::string& why);

  Win32Host(const Win32Host&) = delete;
  Win32Host& operator=(const Win32Host&) = delete;
  ~Win32Host() override;

  void show_text(const TextScreen& text) override;
  void show_page(const Page& page) override;
  std::optional<KeyPress> next_key() override;
  std::uint32_t ticks() override;
  void wait_tick(std::uint32_t seen) override;
  void wait_key() override;
  // Destroys the window and puts the timer resolution back; a second call
  // does nothing.
  void restore() override;

 private:
  explicit Win32Host(std::unique_ptr<Win32State> state);
  std::unique_ptr<Win32State> s_;
};

}  // namespace flackershow
