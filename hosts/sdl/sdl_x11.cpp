/*
 * Passes the name of the window's X display on to the connection watch; without X11 window
 * information it does nothing.
 */
#include "hosts/sdl/sdl_x11.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include "hosts/x11/x11_connection.h"

namespace flackershow {

void watch_window_server(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  watch_x11_server(DisplayString(info.info.x11.display));
}

}  // namespace flackershow
