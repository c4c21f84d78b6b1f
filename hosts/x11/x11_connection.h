// An X connection going wrong (the window's or the given window's), said in
// one line instead of Xlib's multi-line dump:
//   - a connection that breaks (the window killed from outside with xkill,
//     the X server gone, an Xwayland crashed): one line naming which, then
//     the process ends with status 1; there is no screen left to put back.
//     Which one is told by a second, idle connection opened with the window
//     (watch_x11_server), never by connecting again after the break;
//   - a request the server refuses while the window runs (a fault): one line,
//     status 1;
//   - while the window closes, a refused request is the close racing SDL's
//     second connection (its wake-up message to a window just destroyed) and
//     is ignored.
#pragma once

namespace flackershow {

// For every X connection of the process; before SDL_Init, so that SDL's own
// handler hands on to these.
void watch_x11_connection();
// Opens the idle connection to the display `display_name` that tells a server
// gone from a window killed; once (a second call does nothing).
void watch_x11_server(const char* display_name);
// The window is being closed.
void x11_closing();
// Closes the idle connection; Xlib's defaults again.
void unwatch_x11_connection();

}  // namespace flackershow
