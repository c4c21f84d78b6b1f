// The client side of the wlr layer-shell protocol (zwlr_layer_shell_v1,
// version 1), which wlroots compositors (sway, Hyprland, river, ...) offer
// for desktop parts such as wallpapers and panels: only what a background
// needs, written over libwayland's generic proxy calls with interface tables
// of our own, as the protocol's description is not packaged by Debian.
//
// A layer surface is a wl_surface given a role: placed on one output in one
// of four layers (background, bottom, top, overlay), anchored to its edges,
// sized by the compositor in a configure event that must be acknowledged
// before the next commit; "closed" says the compositor will not show it any
// more (its output went away).
#pragma once

#include <wayland-client.h>

#include <cstdint>

namespace flackershow {

// The global's interface, to bind it from the registry.
extern const wl_interface layer_shell_interface;
extern const wl_interface layer_surface_interface;

// The protocol's values used here.
inline constexpr std::uint32_t layer_background = 0;
inline constexpr std::uint32_t anchor_all_edges = 1 | 2 | 4 | 8;  // top, bottom, left, right
inline constexpr std::uint32_t keyboard_none = 0;

struct LayerSurfaceListener {
  // The size the compositor gives the surface (0 on an axis: the client's
  // choice); acknowledge `serial` before the commit that follows it.
  void (*configure)(void* data, wl_proxy* surface, std::uint32_t serial, std::uint32_t width,
                    std::uint32_t height);
  void (*closed)(void* data, wl_proxy* surface);
};

// The layer surface of `surface` on `output` in `layer`, named `name_space`
// for the compositor's rules (a wallpaper's is "wallpaper").
wl_proxy* get_layer_surface(wl_proxy* shell, wl_surface* surface, wl_output* output,
                            std::uint32_t layer, const char* name_space);
void add_layer_surface_listener(wl_proxy* layer_surface, const LayerSurfaceListener* listener,
                                void* data);
void set_layer_size(wl_proxy* layer_surface, std::uint32_t width, std::uint32_t height);
void set_layer_anchor(wl_proxy* layer_surface, std::uint32_t anchor);
// -1: drawn under the whole output, panels and all, moving nothing else.
void set_layer_exclusive_zone(wl_proxy* layer_surface, std::int32_t zone);
void set_layer_keyboard_interactivity(wl_proxy* layer_surface, std::uint32_t interactivity);
void ack_layer_configure(wl_proxy* layer_surface, std::uint32_t serial);
void destroy_layer_surface(wl_proxy* layer_surface);

}  // namespace flackershow
