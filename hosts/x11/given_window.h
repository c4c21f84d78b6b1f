// The candle in an X11 window that another program made and hands over, as a
// screensaver does with its display programs: the window XSCREENSAVER_WINDOW
// names (else the root window) for --root, the window of --window-id for a
// settings dialog's preview.
//
// Implements:
//   - the picture at the given window's size, kept 4:3, centred with black
//     bars and scaled sharply (picture/sharp_scaler.h), following the window's
//     resizes and redrawn on expose; only what changed is sent (XPutImage, so
//     a display over the network works too);
//   - the text screen in the 8 x 14 font, as in the window;
//   - no keys: the window belongs to someone else, who reads them;
//   - ticks since local midnight; waits that sleep on the X connection with
//     the next tick boundary as deadline;
//   - the window destroyed by its owner (a settings dialog closing its
//     preview) ends the run quietly with status 0; SIGTERM, the screensaver's
//     way to stop its programs, SIGINT, SIGHUP and SIGQUIT with 128 + the
//     signal's number (end_signals.h), which the executable turns into an end
//     by that signal; a lost display connection as in the window
//     (x11_connection.h);
//   - nothing of the window is changed but its pixels: its attributes and its
//     events for other clients stay its owner's, and at the end it is cleared
//     to its own background;
//   - the frame log (frame_log.h): "start" (host given-window), then "page"
//     or "text" each time a picture went to the display.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "services/host.h"

namespace flackershow {

struct GivenWindowState;

// Which window: the screensaver's (or the root window), or one by its id.
struct GivenWindow {
  bool root = false;
  unsigned long id = 0;  // when not root
};

// An X window id as XScreenSaver writes one: decimal, or hexadecimal after
// "0x" or "0X"; at least 1 and at most 32 bits. False for anything else.
bool parse_window_id(std::string_view text, unsigned long& id);

class GivenWindowHost final : public Host {
 public:
  // Connects to the display and takes the window. Without a usable one (no
  // display, no such window, a bad XSCREENSAVER_WINDOW, a visual without
  // 8-bit red, green and blue): none, and `why` says which.
  static std::unique_ptr<GivenWindowHost> open(const GivenWindow& given, std::string& why);

  GivenWindowHost(const GivenWindowHost&) = delete;
  GivenWindowHost& operator=(const GivenWindowHost&) = delete;
  ~GivenWindowHost() override;

  void show_text(const TextScreen& text) override;
  void show_page(const Page& page) override;
  // Never a key; ends the run once a signal came or the window went.
  std::optional<KeyPress> next_key() override;
  std::uint32_t ticks() override;
  void wait_tick(std::uint32_t seen) override;
  void wait_key() override;
  // Clears the window to its own background, lets go of it and of the
  // display, and puts the signals back; a second call does nothing.
  void restore() override;

 private:
  explicit GivenWindowHost(std::unique_ptr<GivenWindowState> state);
  std::unique_ptr<GivenWindowState> s_;
};

}  // namespace flackershow
