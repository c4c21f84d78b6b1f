#include "hosts/wayland/wayland_background.h"

#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <list>

#include "hosts/common/frame_log.h"
#include "hosts/common/wall_clock.h"
#include "hosts/wayland/layer_shell.h"
#include "hosts/wayland/shm_buffers.h"
#include "hosts/wayland/wayland_connection.h"
#include "picture/colour_picture.h"
#include "picture/page_diff.h"
#include "picture/sharp_scaler.h"
#include "process/end_signals.h"

namespace flackershow {

namespace {

// Waits with nothing to draw still wake this often, so that a signal landing
// just before the sleep began is seen promptly.
constexpr int idle_wait_ms = 100;

}  // namespace

// One output and the background surface on it.
struct Output {
  BackgroundState* owner = nullptr;
  std::uint32_t name = 0;  // the registry's
  wl_output* output = nullptr;
  std::int32_t scale = 1;
  std::int32_t scale_done = 1;  // the scale as of the output's last "done"

  wl_surface* surface = nullptr;
  wl_proxy* layer = nullptr;
  bool configured = false;
  Size size;  // in the output's logical pixels, as configured
  wl_callback* frame = nullptr;

  ShmBuffers buffers;  // of size times scale
  SharpScaler scaler;
  Rect pending;  // the part of the picture changed since this output last drew

  Output() = default;
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output();

  void make_surface();
  void drop_surface();
  void make_buffers();
  void draw();
};

struct BackgroundState {
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  wl_proxy* shell = nullptr;
  std::list<Output> outputs;
  bool started = false;  // the first round trip is over: surfaces may be made

  ColourPicture picture;
  EndSignals signals;
  FrameLog frame_log;

  void pump();
  void wait_events(int timeout_ms);
  void changed(Rect area);
  [[noreturn]] void lost();
};

namespace {

void output_geometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                     std::int32_t, const char*, const char*, std::int32_t) {}
void output_mode(void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {}
void output_scale(void* data, wl_output*, std::int32_t factor) {
  static_cast<Output*>(data)->scale = std::max(1, factor);
}
// A new scale takes effect at the output's "done": new buffers at the next
// size.
void output_done(void* data, wl_output*) {
  auto* o = static_cast<Output*>(data);
  if (o->scale == o->scale_done) return;
  o->scale_done = o->scale;
  if (!o->surface) return;
  wl_surface_set_buffer_scale(o->surface, o->scale);
  if (o->configured) {
    o->make_buffers();
    o->draw();
  }
}
void output_name(void*, wl_output*, const char*) {}
void output_description(void*, wl_output*, const char*) {}

const wl_output_listener output_listener{output_geometry, output_mode, output_done,
                                         output_scale,    output_name, output_description};

void layer_configure(void* data, wl_proxy* layer, std::uint32_t serial, std::uint32_t width,
                     std::uint32_t height) {
  auto* o = static_cast<Output*>(data);
  ack_layer_configure(layer, serial);
  const Size size{static_cast<int>(width), static_cast<int>(height)};
  if (!o->configured || size != o->size) {
    o->size = size;
    o->configured = true;
    o->make_buffers();
  }
  o->pending = whole_page;
  o->draw();
}

// The compositor shows the surface no more (its output is going): it goes.
void layer_closed(void* data, wl_proxy*) { static_cast<Output*>(data)->drop_surface(); }

const LayerSurfaceListener layer_listener{layer_configure, layer_closed};

void frame_done(void* data, wl_callback* callback, std::uint32_t) {
  auto* o = static_cast<Output*>(data);
  wl_callback_destroy(callback);
  if (o->frame == callback) o->frame = nullptr;
  // What changed while it waited.
  o->draw();
}

const wl_callback_listener frame_listener{frame_done};

template <typename T>
T* bind(wl_registry* registry, std::uint32_t name, const wl_interface* interface,
        std::uint32_t offered, std::uint32_t wanted) {
  return static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

void global_added(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                  std::uint32_t version) {
  auto* s = static_cast<BackgroundState*>(data);
  if (std::strcmp(interface, wl_compositor_interface.name) == 0 && !s->compositor) {
    // Version 3 for the buffer scale.
    s->compositor = bind<wl_compositor>(registry, name, &wl_compositor_interface, version, 4);
  } else if (std::strcmp(interface, wl_shm_interface.name) == 0 && !s->shm) {
    s->shm = bind<wl_shm>(registry, name, &wl_shm_interface, version, 1);
  } else if (std::strcmp(interface, layer_shell_interface.name) == 0 && !s->shell) {
    s->shell = bind<wl_proxy>(registry, name, &layer_shell_interface, version, 1);
  } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
    Output& o = s->outputs.emplace_back();
    o.owner = s;
    o.name = name;
    // Version 2 for the scale.
    o.output = bind<wl_output>(registry, name, &wl_output_interface, version, 2);
    wl_output_add_listener(o.output, &output_listener, &o);
    if (s->started) o.make_surface();
  }
}

void global_removed(void* data, wl_registry*, std::uint32_t name) {
  auto* s = static_cast<BackgroundState*>(data);
  s->outputs.remove_if([name](const Output& o) { return o.name == name; });
}

const wl_registry_listener registry_listener{global_added, global_removed};

}  // namespace

Output::~Output() {
  drop_surface();
  if (output) {
    if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(output)) >=
        WL_OUTPUT_RELEASE_SINCE_VERSION) {
      wl_output_release(output);
    } else {
      wl_output_destroy(output);
    }
  }
}

void Output::make_surface() {
  BackgroundState& s = *owner;
  surface = wl_compositor_create_surface(s.compositor);
  if (scale_done > 1 && wl_proxy_get_version(reinterpret_cast<wl_proxy*>(surface)) >=
                            WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION) {
    wl_surface_set_buffer_scale(surface, scale_done);
  }
  // A region of nothing: the background takes no pointer either.
  wl_region* none = wl_compositor_create_region(s.compositor);
  wl_surface_set_input_region(surface, none);
  wl_region_destroy(none);
  layer = get_layer_surface(s.shell, surface, output, layer_background, "wallpaper");
  add_layer_surface_listener(layer, &layer_listener, this);
  set_layer_size(layer, 0, 0);
  set_layer_anchor(layer, anchor_all_edges);
  set_layer_exclusive_zone(layer, -1);
  set_layer_keyboard_interactivity(layer, keyboard_none);
  // The first commit, without a buffer, asks for the first configure.
  wl_surface_commit(surface);
}

void Output::drop_surface() {
  buffers.drop();
  if (frame) wl_callback_destroy(frame);
  frame = nullptr;
  if (layer) destroy_layer_surface(layer);
  layer = nullptr;
  if (surface) wl_surface_destroy(surface);
  surface = nullptr;
  configured = false;
}

// Two buffers at the configured size in the output's scale, both lagging
// entirely; none where memory runs short (the output then stays as it is).
void Output::make_buffers() {
  const Size want{size.w * scale_done, size.h * scale_done};
  if (buffers.make(owner->shm, want, whole_page, "flackershow-background")) scaler.set_output(want);
  pending = whole_page;
}

// Sends the output what changed, once the compositor asked for a frame and
// a buffer is free; else leaves it pending.
void Output::draw() {
  if (!configured || frame || pending.empty()) return;
  ShmBuffer* free = buffers.free_buffer();
  if (!free || buffers.size() == Size{}) return;
  ShmBuffer& buffer = *free;
  const Rect area = unite(buffer.stale, pending);
  const Rect out = scaler.scale(owner->picture.pixels(), area, buffer.pixels, buffers.size().w);
  for (ShmBuffer& other : buffers.buffers()) other.stale = unite(other.stale, pending);
  buffer.stale = {};
  buffer.busy = true;
  pending = {};
  wl_surface_attach(surface, buffer.buffer, 0, 0);
  if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(surface)) >=
      WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION) {
    wl_surface_damage_buffer(surface, out.x, out.y, out.w, out.h);
  } else {
    wl_surface_damage(surface, 0, 0, INT32_MAX, INT32_MAX);
  }
  frame = wl_surface_frame(surface);
  wl_callback_add_listener(frame, &frame_listener, this);
  wl_surface_commit(surface);
  owner->frame_log.note("draw", "output %u", name);
}

void BackgroundState::lost() {
  std::string line = wayland_display_lost(display);
  if (line.empty())
    line = "the connection to the Wayland compositor " + wayland_display_name() + " failed";
  std::fprintf(stderr, "flackershow: %s\n", line.c_str());
  std::fflush(stderr);
  throw ProgramEnd{1};
}

// Reads what the compositor sent without waiting, handles it, sends what
// was drawn, and ends the run on a caught signal or a lost compositor.
void BackgroundState::pump() {
  if (wl_display_prepare_read(display) == 0) {
    pollfd fd{wl_display_get_fd(display), POLLIN, 0};
    if (poll(&fd, 1, 0) > 0) {
      if (wl_display_read_events(display) != 0) lost();
    } else {
      wl_display_cancel_read(display);
    }
  }
  if (wl_display_dispatch_pending(display) < 0) lost();
  if (wl_display_flush(display) < 0 && errno != EAGAIN) lost();
  if (const int signal = EndSignals::caught()) throw ProgramEnd{128 + signal};
}

// Sleeps until the compositor sends something or `timeout_ms` has passed,
// then pumps.
void BackgroundState::wait_events(int timeout_ms) {
  pump();
  pollfd fd{wl_display_get_fd(display), POLLIN, 0};
  poll(&fd, 1, timeout_ms);
  pump();
}

void BackgroundState::changed(Rect area) {
  for (Output& o : outputs) {
    o.pending = unite(o.pending, area);
    o.draw();
  }
  if (wl_display_flush(display) < 0 && errno != EAGAIN) lost();
}

std::unique_ptr<WaylandBackgroundHost> WaylandBackgroundHost::open(std::string& why) {
  auto state = std::make_unique<BackgroundState>();
  std::unique_ptr<WaylandBackgroundHost> host(new WaylandBackgroundHost(std::move(state)));
  BackgroundState& s = *host->s_;
  s.display = wl_display_connect(nullptr);
  if (!s.display) {
    why = "no Wayland compositor could be reached (WAYLAND_DISPLAY=" + wayland_display_name() + ")";
    return nullptr;
  }
  s.registry = wl_display_get_registry(s.display);
  wl_registry_add_listener(s.registry, &registry_listener, &s);
  // The globals, then the outputs' first events.
  if (wl_display_roundtrip(s.display) < 0 || wl_display_roundtrip(s.display) < 0) {
    why = "the Wayland compositor " + wayland_display_name() + " did not answer";
    host->restore();
    return nullptr;
  }
  if (!s.shell) {
    why = "the Wayland compositor " + wayland_display_name() +
          " has no background layer for the candle to burn in (it lacks the layer shell, "
          "zwlr_layer_shell_v1, which wlroots compositors such as sway offer)";
    host->restore();
    return nullptr;
  }
  if (!s.compositor || !s.shm) {
    why = "the Wayland compositor " + wayland_display_name() + " offers no shared-memory surfaces";
    host->restore();
    return nullptr;
  }
  s.signals.install();
  s.started = true;
  for (Output& o : s.outputs) o.make_surface();
  s.frame_log = FrameLog::from_environment("wayland-background");
  if (wl_display_flush(s.display) < 0) {
    why = "the Wayland compositor " + wayland_display_name() + " did not answer";
    host->restore();
    return nullptr;
  }
  return host;
}

WaylandBackgroundHost::WaylandBackgroundHost(std::unique_ptr<BackgroundState> state)
    : s_(std::move(state)) {}

WaylandBackgroundHost::~WaylandBackgroundHost() { restore(); }

void WaylandBackgroundHost::show_text(const TextScreen& text) {
  s_->picture.show_text(text);
  s_->changed(whole_page);
  s_->frame_log.note("text");
}

void WaylandBackgroundHost::show_page(const Page& page) {
  s_->changed(s_->picture.show_page(page));
  s_->frame_log.note("page");
}

std::optional<KeyPress> WaylandBackgroundHost::next_key() {
  s_->pump();
  return std::nullopt;
}

std::uint32_t WaylandBackgroundHost::ticks() { return read_wall_clock().tick; }

void WaylandBackgroundHost::wait_tick(std::uint32_t seen) {
  BackgroundState& s = *s_;
  s.pump();
  wait_past_tick(seen, [&s](int ms) { s.wait_events(ms); });
}

void WaylandBackgroundHost::wait_key() { s_->wait_events(idle_wait_ms); }

void WaylandBackgroundHost::restore() {
  BackgroundState& s = *s_;
  s.frame_log = FrameLog{};
  if (s.display) {
    s.outputs.clear();
    if (s.shell) wl_proxy_destroy(s.shell);
    if (s.shm) wl_shm_destroy(s.shm);
    if (s.compositor) wl_compositor_destroy(s.compositor);
    if (s.registry) wl_registry_destroy(s.registry);
    s.shell = nullptr;
    s.shm = nullptr;
    s.compositor = nullptr;
    s.registry = nullptr;
    // The surfaces go with the connection; a compositor gone takes nothing.
    wl_display_flush(s.display);
    wl_display_disconnect(s.display);
    s.display = nullptr;
  }
  s.signals.restore();
}

}  // namespace flackershow
