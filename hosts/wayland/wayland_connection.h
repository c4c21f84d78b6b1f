// What the window and the background say of their connection to a Wayland
// compositor.
#pragma once

#include <string>

struct wl_display;

namespace flackershow {

// The compositor's name: WAYLAND_DISPLAY, else libwayland's default, with
// what cannot be shown escaped.
std::string wayland_display_name();

// The one line (without "flackershow: ") for a connection to the compositor
// that has broken (the compositor gone, or a request it refused), or empty
// while it holds.
std::string wayland_display_lost(wl_display* display);

}  // namespace flackershow
