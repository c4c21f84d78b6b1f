// The window's pixels on Wayland, handed to the compositor in shared memory
// of our own: SDL 2.26 has no shared-memory framebuffer there and would go
// through a (software) GL surface with the whole window damaged every frame.
//
// SDL keeps the shell (the toplevel, its decorations, fullscreen), the keys
// and the events; this only attaches buffers to the window's wl_surface:
//   - two buffers in one memfd pool, each used again only after the
//     compositor released it, each brought up to date only where it lags;
//   - damage (wl_surface_damage_buffer) only for the part that changed;
//   - a new frame only once the compositor asked for one (a frame callback):
//     while the window is not visible the compositor stops asking, and
//     nothing is drawn; the caller keeps what changed meanwhile.
// Its Wayland objects live on a queue of their own, dispatched here; SDL's
// event loop reads the connection.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>

#include "picture/page_diff.h"

namespace flackershow {

struct WaylandBuffers;

class WaylandSurface {
 public:
  // The presenter of `window` when SDL shows it through Wayland and the
  // compositor offers shared memory; otherwise none.
  static std::unique_ptr<WaylandSurface> attach(SDL_Window* window);

  WaylandSurface(const WaylandSurface&) = delete;
  WaylandSurface& operator=(const WaylandSurface&) = delete;
  ~WaylandSurface();

  // Whether a frame may be shown now: the compositor asked for one since the
  // last, and a buffer is free.
  bool ready();

  // Shows `frame` (`size` pixels of 0xXXRRGGBB, `pitch` pixels a row), of
  // which `changed` differs from the frame shown last (all of it when the
  // size changed). False, showing nothing, when not ready().
  bool show(const std::uint32_t* frame, int pitch, Size size, Rect changed);

 private:
  explicit WaylandSurface(std::unique_ptr<WaylandBuffers> buffers);
  std::unique_ptr<WaylandBuffers> b_;
};

// When SDL shows `window` through Wayland and its connection to the
// compositor has broken: one line saying so (without "flackershow: "); else
// empty. SDL 2.26 does not always notice a compositor gone, and reports a
// broken connection it notices as a request to quit.
std::string wayland_connection_lost(SDL_Window* window);

}  // namespace flackershow
