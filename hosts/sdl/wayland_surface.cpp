#include "hosts/sdl/wayland_surface.h"

#include <SDL_syswm.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "utf8/printable.h"

namespace flackershow {

namespace {

struct Buffer {
  wl_buffer* buffer = nullptr;
  std::uint32_t* pixels = nullptr;
  bool busy = false;  // the compositor has it and has not released it yet
  Rect stale;         // where it lags behind the frame shown last
};

void buffer_released(void* data, wl_buffer* /*buffer*/) {
  static_cast<Buffer*>(data)->busy = false;
}

const wl_buffer_listener buffer_listener{buffer_released};

// Whether SDL shows `window` through Wayland; `info` then names its objects.
bool on_wayland(SDL_Window* window, SDL_SysWMinfo& info) {
  SDL_VERSION(&info.version);
  return window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_WAYLAND;
}

template <typename T>
T* on_queue(T* proxy, wl_event_queue* queue) {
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

  Size size;
  int stride = 0;
  void* memory = MAP_FAILED;
  std::size_t bytes = 0;
  std::array<Buffer, 2> buffers{};

  WaylandBuffers() = default;
  WaylandBuffers(const WaylandBuffers&) = delete;
  WaylandBuffers& operator=(const WaylandBuffers&) = delete;
  ~WaylandBuffers();

  void dispatch();
  bool make_buffers(Size new_size);
  void drop_buffers();
  Buffer* free_buffer();
};

namespace {

void global_added(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                  std::uint32_t /*version*/) {
  auto* b = static_cast<WaylandBuffers*>(data);
  if (!b->shm && std::strcmp(interface, wl_shm_interface.name) == 0) {
    b->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  }
}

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
  drop_buffers();
  if (frame) wl_callback_destroy(frame);
  if (shm) wl_shm_destroy(shm);
  if (registry) wl_registry_destroy(registry);
  if (surface_here) wl_proxy_wrapper_destroy(surface_here);
  if (display_here) wl_proxy_wrapper_destroy(display_here);
  if (queue) wl_event_queue_destroy(queue);
}

// Reads what the compositor sent without waiting, and handles what is for us.
void WaylandBuffers::dispatch() {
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

void WaylandBuffers::drop_buffers() {
  for (Buffer& buffer : buffers) {
    if (buffer.buffer) wl_buffer_destroy(buffer.buffer);
    buffer = Buffer{};
  }
  if (memory != MAP_FAILED) munmap(memory, bytes);
  memory = MAP_FAILED;
  bytes = 0;
  size = {};
}

// Two buffers of `new_size` in one shared-memory pool, both lagging entirely.
bool WaylandBuffers::make_buffers(Size new_size) {
  drop_buffers();
  stride = new_size.w * 4;
  const std::size_t one = static_cast<std::size_t>(stride) * static_cast<std::size_t>(new_size.h);
  const int fd = memfd_create("flackershow-window", MFD_CLOEXEC);
  if (fd < 0) return false;
  bytes = one * buffers.size();
  if (ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
    close(fd);
    bytes = 0;
    return false;
  }
  memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (memory == MAP_FAILED) {
    close(fd);
    bytes = 0;
    return false;
  }
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(bytes));
  close(fd);
  for (std::size_t i = 0; i < buffers.size(); ++i) {
    Buffer& buffer = buffers[i];
    buffer.buffer = wl_shm_pool_create_buffer(pool, static_cast<std::int32_t>(i * one), new_size.w,
                                              new_size.h, stride, WL_SHM_FORMAT_XRGB8888);
    wl_buffer_add_listener(buffer.buffer, &buffer_listener, &buffer);
    buffer.pixels = reinterpret_cast<std::uint32_t*>(static_cast<char*>(memory) + i * one);
    buffer.stale = {0, 0, new_size.w, new_size.h};
  }
  wl_shm_pool_destroy(pool);
  size = new_size;
  return true;
}

Buffer* WaylandBuffers::free_buffer() {
  for (Buffer& buffer : buffers) {
    if (!buffer.busy) return &buffer;
  }
  return nullptr;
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
  wl_registry_add_listener(b->registry, &registry_listener, b.get());
  if (wl_display_roundtrip_queue(b->display, b->queue) < 0 || !b->shm) return nullptr;
  return std::unique_ptr<WaylandSurface>(new WaylandSurface(std::move(b)));
}

WaylandSurface::WaylandSurface(std::unique_ptr<WaylandBuffers> buffers) : b_(std::move(buffers)) {}

WaylandSurface::~WaylandSurface() = default;

bool WaylandSurface::ready() {
  b_->dispatch();
  return !b_->frame && (b_->size == Size{} || b_->free_buffer());
}

bool WaylandSurface::show(const std::uint32_t* frame, int pitch, Size size, Rect changed) {
  WaylandBuffers& b = *b_;
  if (!ready()) return false;
  if (size != b.size) {
    if (!b.make_buffers(size)) return false;
    changed = {0, 0, size.w, size.h};
  }
  Buffer& buffer = *b.free_buffer();
  const Rect area = unite(buffer.stale, changed);
  for (int y = area.y; y < area.y + area.h; ++y) {
    const std::uint32_t* from = frame + static_cast<std::ptrdiff_t>(y) * pitch + area.x;
    std::copy(from, from + area.w,
              buffer.pixels + static_cast<std::ptrdiff_t>(y) * size.w + area.x);
  }
  for (Buffer& other : b.buffers) other.stale = unite(other.stale, changed);
  buffer.stale = {};
  buffer.busy = true;

  wl_surface_attach(b.surface, buffer.buffer, 0, 0);
  if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(b.surface)) >=
      WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION) {
    wl_surface_damage_buffer(b.surface, changed.x, changed.y, changed.w, changed.h);
  } else {
    wl_surface_damage(b.surface, 0, 0, INT32_MAX, INT32_MAX);
  }
  b.frame = wl_surface_frame(b.surface_here);
  wl_callback_add_listener(b.frame, &frame_listener, &b);
  wl_surface_commit(b.surface);
  wl_display_flush(b.display);
  return true;
}

std::string wayland_connection_lost(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!on_wayland(window, info)) return {};
  wl_display* display = info.info.wl.display;
  int error = wl_display_get_error(display);
  if (error == 0) {
    // Nobody may have read the connection since it broke.
    pollfd fd{wl_display_get_fd(display), POLLIN, 0};
    if (poll(&fd, 1, 0) <= 0 || (fd.revents & (POLLHUP | POLLERR)) == 0) return {};
    error = EPIPE;
  }
  const char* named = std::getenv("WAYLAND_DISPLAY");
  const std::string name = printable(named && *named ? named : "wayland-0");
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
