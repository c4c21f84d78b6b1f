// The Windows host: the machine's screen in Win32 windows, its keyboard and
// the PC clock from the local time of day.
//
// Implements:
//   - a window of its own class titled "flackershow", resizable, first sized
//     as the Linux window is (picture/geometry.h: the largest 4:3 size whose
//     height is a whole multiple of 350 rows that fits the work area, or the
//     scale asked for); the picture kept 4:3, centred with black bars, scaled
//     sharply (picture/sharp_scaler.h) at the window's real pixel size on
//     every monitor (the manifest makes the process per-monitor DPI aware; a
//     window moved to a monitor of another DPI takes the size Windows
//     suggests);
//   - the picture scaled into a DIB section and copied to the window, only
//     the part that changed since the page last shown (picture/page_diff.h);
//     the whole of it on WM_PAINT and after a resize; nothing while the
//     window is minimised (the clock goes on; the last page is shown on
//     restore);
//   - frames on the tick also while the window is moved or resized, or its
//     menu is open: Windows runs those in loops of its own, so the messages
//     are handled on a fiber of their own, and a timer in such a loop hands
//     the thread back to the program until its next wait; the picture
//     follows a new size at once;
//   - the text screen in the 8 x 14 font, 80 x 25 cells filling 640 x 350;
//   - keys through the PC key table (win32_keys.h), repeats included;
//   - the window's own keys (window_rules.h), which never reach the program:
//     Alt+Enter toggles borderless fullscreen on the window's monitor; Pause
//     holds the picture, the title saying "paused", until the next key,
//     which is dropped (the clock goes on meanwhile); PrintScreen is left to
//     Windows; Alt+F4 closes the window and Alt+Space opens its window menu,
//     as in every Windows program;
//   - as a screensaver: a borderless topmost window on every monitor, each
//     with the picture 4:3, the pointer hidden, ended by a key, a click or a
//     mouse moved more than a few pixels; or its preview, a child window
//     filling the window it is given (the settings dialog's), ended when
//     that window goes;
//   - ticks since local midnight; waits that sleep on the message queue and a
//     high-resolution waitable timer set to the next tick boundary (where
//     Windows has none, an ordinary one with the timer resolution raised to
//     1 ms for the run);
//   - closing the window ends the run with status 0: the next call that
//     handles messages throws ProgramEnd;
//   - the frame log (hosts/common/frame_log.h): "start" (host win32), "timer"
//     ("high-resolution" or "1ms"), "text" or "page" once a picture has gone
//     to a window, "size W H" for each new client size, "fullscreen 0|1",
//     "minimised 0|1", "dpi N" for a window's new DPI.
#pragma once

#include <cstdint>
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
  // The screensaver: a window on every monitor.
  static std::unique_ptr<Win32Host> open_screensaver(std::string& why);
  // The screensaver's preview in the window `parent` (an HWND).
  static std::unique_ptr<Win32Host> open_preview(std::uintptr_t parent, std::string& why);

  Win32Host(const Win32Host&) = delete;
  Win32Host& operator=(const Win32Host&) = delete;
  ~Win32Host() override;

  void show_text(const TextScreen& text) override;
  void show_page(const Page& page) override;
  std::optional<KeyPress> next_key() override;
  std::uint32_t ticks() override;
  void wait_tick(std::uint32_t seen) override;
  void wait_key() override;
  // Destroys the windows and puts the timer resolution back; a second call
  // does nothing.
  void restore() override;

 private:
  explicit Win32Host(std::unique_ptr<Win32State> state);
  std::unique_ptr<Win32State> s_;
};

}  // namespace flackershow
