// The window's side of the X connection's watch (hosts/x11/x11_connection.h):
// SDL knows which display the window is on.
#pragma once

#include <SDL.h>

namespace flackershow {

// When `window` is on X11: opens the idle connection to its display that
// tells a server gone from a window killed.
void watch_window_server(SDL_Window* window);

}  // namespace flackershow
