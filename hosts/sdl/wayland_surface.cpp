/*
 * Copies frames into shared-memory buffers and commits them to SDL's surface. attach() sets up a
 * private event queue and waits there for the compositor's globals; show() then calls ready(),
 * which dispatches that queue, before it draws. A shown frame leaves a pending callback in
 * WaylandBuffers, and that blocks the next one until frame_done() clears it.
 */
#include "hosts/sdl/wayland_surface.h"

#include <SDL_syswm.h>
#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstring>

#include "hosts/wayland/shm_buffers.h"
#include "hosts/wayland/wayland_connection.h"

namespace flackershow {

namespace {

// Whether SDL shows `window` through Wayland; `info` then names its objects.
bool on_wayland(SDL_Window* window, SDL_SysWMinfo& info) {
  SDL_VERSION(&info.version);
  return window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_WAYLAND;
}

template <typename T>
T* on_queue(T* proxy, wl_event_queue* queue) {
  // Setting the queue on SDL's own proxy would take its events away from SDL. A wrapper stands for
  // the same object, and what is created through it starts on `queue`, so its first event cannot
  // land elsewhere.
  auto* wrapper = static_cast<T*>(wl_proxy_create_wrapper(proxy));
  if (wrapper) wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
  return wrapper;
}

}  // namespace

struct WaylandBuffers {
  wl_display* display = nullptr;
  wl_surface* surface = nullptr;  // SDL's
  wl_event_queue* queue = nullptr;
  wl_display* display_here = nullptr;  // wrappers whose new objects join `queue`
  wl_surface* surface_here = nullptr;
  wl_registry* registry = nullptr;
  wl_shm* shm = nullptr;
  wl_callback* frame = nullptr;  // asked for, not yet come

  // Each lagging behind the frame shown last where its stale says.
  ShmBuffers buffers;

  WaylandBuffers() = default;
  WaylandBuffers(const WaylandBuffers&) = delete;
  WaylandBuffers& operator=(const WaylandBuffers&) = delete;
  ~WaylandBuffers();

  void dispatch();
};

namespace {

void global_added(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                  std::uint32_t /*version*/) {
  auto* b = static_cast<WaylandBuffers*>(data);
  if (!b->shm && std::strcmp(interface, wl_shm_interface.name) == 0) {
    b->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  }
}

// libwayland calls through the listener's entries, so this one must exist even with nothing to do.
void global_removed(void* /*data*/, wl_registry* /*registry*/, std::uint32_t /*name*/) {}

const wl_registry_listener registry_listener{global_added, global_removed};

void frame_done(void* data, wl_callback* callback, std::uint32_t /*time*/) {
  auto* b = static_cast<WaylandBuffers*>(data);
  wl_callback_destroy(callback);
  if (b->frame == callback) b->frame = nullptr;
}

const wl_callback_listener frame_listener{frame_done};

}  // namespace

WaylandBuffers::~WaylandBuffers() {
  buffers.drop();
  if (frame) wl_callback_destroy(frame);
  if (shm) wl_shm_destroy(shm);
  if (registry) wl_registry_destroy(registry);
  if (surface_here) wl_proxy_wrapper_destroy(surface_here);
  if (display_here) wl_proxy_wrapper_destroy(display_here);
  // The queue goes last: the objects above are attached to it until they are destroyed.
  if (queue) wl_event_queue_destroy(queue);
}

// Reads what the compositor sent without waiting, and handles what is for us.
void WaylandBuffers::dispatch() {
  // Preparing fails while the queue still holds events; these are handled below without a read. A
  // prepared read must end in a read or a cancel, or other threads reading the connection would
  // block.
  if (wl_display_prepare_read_queue(display, queue) == 0) {
    pollfd fd{wl_display_get_fd(display), POLLIN, 0};
    if (poll(&fd, 1, 0) > 0) {
      wl_display_read_events(display);
    } else {
      wl_display_cancel_read(display);
    }
  }
  wl_display_dispatch_queue_pending(display, queue);
}

std::unique_ptr<WaylandSurface> WaylandSurface::attach(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!on_wayland(window, info)) return nullptr;
  auto b = std::make_unique<WaylandBuffers>();
  b->display = info.info.wl.display;
  b->surface = info.info.wl.surface;
  b->queue = wl_display_create_queue(b->display);
  if (!b->queue) return nullptr;
  b->display_here = on_queue(b->display, b->queue);
  b->surface_here = on_queue(b->surface, b->queue);
  if (!b->display_here || !b->surface_here) return nullptr;
  b->registry = wl_display_get_registry(b->display_here);
  // The listener keeps this address, which stays valid below: moving the unique_ptr does not move
  // the object.
  wl_registry_add_listener(b->registry, &registry_listener, b.get());
  if (wl_display_roundtrip_queue(b->display, b->queue) < 0 || !b->shm) return nullptr;
  return std::unique_ptr<WaylandSurface>(new WaylandSurface(std::move(b)));
}

WaylandSurface::WaylandSurface(std::unique_ptr<WaylandBuffers> buffers) : b_(std::move(buffers)) {}

WaylandSurface::~WaylandSurface() = default;

bool WaylandSurface::ready() {
  b_->dispatch();
  // An empty size means no buffers have been made yet, so none has to be free; show() makes them.
  return !b_->frame && (b_->buffers.size() == Size{} || b_->buffers.free_buffer());
}

bool WaylandSurface::show(const std::uint32_t* frame, int pitch, Size size, Rect changed) {
  WaylandBuffers& b = *b_;
  if (!ready()) return false;
  if (size != b.buffers.size()) {
    changed = {0, 0, size.w, size.h};
    if (!b.buffers.make(b.shm, size, changed, "flackershow-window")) return false;
  }
  ShmBuffer& buffer = *b.buffers.free_buffer();
  // Say {0,0,8,8} changed and went into one buffer: the other's stale now covers it. If {16,0,8,8}
  // changes next and goes into that other buffer, both areas are copied, but only the second is
  // damage, since the first is already on screen.
  const Rect area = unite(buffer.stale, changed);
  for (int y = area.y; y < area.y + area.h; ++y) {
    const std::uint32_t* from = frame + static_cast<std::ptrdiff_t>(y) * pitch + area.x;
    std::copy(from, from + area.w,
              buffer.pixels + static_cast<std::ptrdiff_t>(y) * size.w + area.x);
  }
  for (ShmBuffer& other : b.buffers.buffers()) other.stale = unite(other.stale, changed);
  buffer.stale = {};
  buffer.busy = true;

  wl_surface_attach(b.surface, buffer.buffer, 0, 0);
  if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(b.surface)) >=
      WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION) {
    wl_surface_damage_buffer(b.surface, changed.x, changed.y, changed.w, changed.h);
  } else {
    // This older request counts in surface coordinates, which may differ from buffer pixels, so
    // the whole surface is named.
    wl_surface_damage(b.surface, 0, 0, INT32_MAX, INT32_MAX);
  }
  // Made through the wrapper so that its done event arrives on our queue, and before the commit,
  // because the request takes effect with the next commit.
  b.frame = wl_surface_frame(b.surface_here);
  wl_callback_add_listener(b.frame, &frame_listener, &b);
  wl_surface_commit(b.surface);
  wl_display_flush(b.display);
  return true;
}

std::string wayland_connection_lost(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!on_wayland(window, info)) return {};
  return wayland_display_lost(info.info.wl.display);
}

}  // namespace flackershow
