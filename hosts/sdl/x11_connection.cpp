/*
 * Replaces Xlib's two process-wide error handlers with ones that report on stderr and end the
 * process. Between x11_closing() and the next watch or unwatch, refused requests are ignored; a
 * broken connection still ends the process.
 */
#include "hosts/sdl/x11_connection.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>

namespace flackershow {
namespace {

bool closing = false;

// Called by Xlib on a broken connection; must not return. A display that
// still takes new connections dropped this one on purpose (XKillClient).
int connection_lost(Display* display) {
  const std::string name = DisplayString(display);
  // The probe is a new connection, so it works although `display` can no longer be used.
  if (Display* probe = XOpenDisplay(name.c_str())) {
    XCloseDisplay(probe);
    std::fprintf(stderr,
                 "flackershow: the window was killed from outside (the display %s closed its "
                 "connection)\n",
                 name.c_str());
  } else {
    std::fprintf(stderr,
                 "flackershow: the connection to the display %s was lost (the display server has "
                 "gone)\n",
                 name.c_str());
  }
  std::fflush(stderr);
  // _exit runs no exit handlers or static destructors, which might still use the dead connection;
  // hence the flush first.
  _exit(1);
}

int request_refused(Display* display, XErrorEvent* error) {
  // Unlike the handler for a broken connection, this one may return, and Xlib carries on.
  if (closing) return 0;
  std::array<char, 128> text{};
  XGetErrorText(display, error->error_code, text.data(), static_cast<int>(text.size()));
  std::fprintf(stderr, "flackershow: the display %s refused a request (%s, request %d)\n",
               DisplayString(display), text.data(), error->request_code);
  std::fflush(stderr);
  _exit(1);
}

}  // namespace

void watch_x11_connection() {
  closing = false;
  XSetIOErrorHandler(connection_lost);
  XSetErrorHandler(request_refused);
}

void x11_closing() { closing = true; }

void unwatch_x11_connection() {
  XSetIOErrorHandler(nullptr);
  XSetErrorHandler(nullptr);
  closing = false;
}

}  // namespace flackershow
