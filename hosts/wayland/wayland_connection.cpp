/*
 * Words the messages about the compositor connection, telling a refused request from a broken
 * link.
 */
#include "hosts/wayland/wayland_connection.h"

#include <poll.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "utf8/printable.h"

namespace flackershow {

std::string wayland_display_name() {
  const char* named = std::getenv("WAYLAND_DISPLAY");
  // A variable that is set but empty counts as unset.
  return printable(named && *named ? named : "wayland-0");
}

std::string wayland_display_lost(wl_display* display) {
  int error = wl_display_get_error(display);
  if (error == 0) {
    // Nobody may have read the connection since it broke.
    pollfd fd{wl_display_get_fd(display), POLLIN, 0};
    // A zero timeout only looks: without a hangup or error the connection still holds, and the
    // result is empty.
    if (poll(&fd, 1, 0) <= 0 || (fd.revents & (POLLHUP | POLLERR)) == 0) return {};
    error = EPIPE;
  }
  const std::string name = wayland_display_name();
  // libwayland records EPROTO for a protocol error, and only then are there an interface and code
  // to report; the interface may stay null.
  if (error == EPROTO) {
    const wl_interface* interface = nullptr;
    std::uint32_t id = 0;
    const std::uint32_t code = wl_display_get_protocol_error(display, &interface, &id);
    return "the Wayland compositor " + name + " refused a request (" +
           (interface ? interface->name : "unknown interface") + ", error " + std::to_string(code) +
           ")";
  }
  return "the connection to the Wayland compositor " + name + " was lost (" + std::strerror(error) +
         ": the compositor has gone)";
}

}  // namespace flackershow
