#include "hosts/wayland/layer_shell.h"

namespace flackershow {

namespace {

// The argument types of each message: an interface for an object or a new
// object, nothing for a number or a string.
const wl_interface* get_layer_surface_types[] = {&layer_surface_interface, &wl_surface_interface,
                                                 &wl_output_interface, nullptr, nullptr};
const wl_interface* no_types[] = {nullptr, nullptr, nullptr, nullptr};

// In the protocol's order: a request's or an event's opcode is its index.
const wl_message shell_requests[] = {
    {"get_layer_surface", "no?ous", get_layer_surface_types},
};

enum SurfaceRequest : std::uint32_t {
  set_size,
  set_anchor,
  set_exclusive_zone,
  set_margin,
  set_keyboard_interactivity,
  get_popup,
  ack_configure,
  destroy,
};

const wl_message surface_requests[] = {
    {"set_size", "uu", no_types},
    {"set_anchor", "u", no_types},
    {"set_exclusive_zone", "i", no_types},
    {"set_margin", "iiii", no_types},
    {"set_keyboard_interactivity", "u", no_types},
    // Its argument is an xdg_popup, which a background never has.
    {"get_popup", "o", no_types},
    {"ack_configure", "u", no_types},
    {"destroy", "", no_types},
};

const wl_message surface_events[] = {
    {"configure", "uuu", no_types},
    {"closed", "", no_types},
};

std::uint32_t version_of(wl_proxy* proxy) { return wl_proxy_get_version(proxy); }

}  // namespace

const wl_interface layer_shell_interface = {
    "zwlr_layer_shell_v1", 1, 1, shell_requests, 0, nullptr,
};

const wl_interface layer_surface_interface = {
    "zwlr_layer_surface_v1", 1, 8, surface_requests, 2, surface_events,
};

wl_proxy* get_layer_surface(wl_proxy* shell, wl_surface* surface, wl_output* output,
                            std::uint32_t layer, const char* name_space) {
  return wl_proxy_marshal_flags(shell, 0, &layer_surface_interface, version_of(shell), 0, nullptr,
                                surface, output, layer, name_space);
}

void add_layer_surface_listener(wl_proxy* layer_surface, const LayerSurfaceListener* listener,
                                void* data) {
  // The listener is the table of event handlers libwayland calls by opcode.
  wl_proxy_add_listener(
      layer_surface, reinterpret_cast<void (**)(void)>(const_cast<LayerSurfaceListener*>(listener)),
      data);
}

void set_layer_size(wl_proxy* layer_surface, std::uint32_t width, std::uint32_t height) {
  wl_proxy_marshal_flags(layer_surface, set_size, nullptr, version_of(layer_surface), 0, width,
                         height);
}

void set_layer_anchor(wl_proxy* layer_surface, std::uint32_t anchor) {
  wl_proxy_marshal_flags(layer_surface, set_anchor, nullptr, version_of(layer_surface), 0, anchor);
}

void set_layer_exclusive_zone(wl_proxy* layer_surface, std::int32_t zone) {
  wl_proxy_marshal_flags(layer_surface, set_exclusive_zone, nullptr, version_of(layer_surface), 0,
                         zone);
}

void set_layer_keyboard_interactivity(wl_proxy* layer_surface, std::uint32_t interactivity) {
  wl_proxy_marshal_flags(layer_surface, set_keyboard_interactivity, nullptr,
                         version_of(layer_surface), 0, interactivity);
}

void ack_layer_configure(wl_proxy* layer_surface, std::uint32_t serial) {
  wl_proxy_marshal_flags(layer_surface, ack_configure, nullptr, version_of(layer_surface), 0,
                         serial);
}

void destroy_layer_surface(wl_proxy* layer_surface) {
  wl_proxy_marshal_flags(layer_surface, destroy, nullptr, version_of(layer_surface),
                         WL_MARSHAL_FLAG_DESTROY);
}

}  // namespace flackershow
