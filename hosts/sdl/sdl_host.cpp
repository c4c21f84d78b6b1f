#include "hosts/sdl/sdl_host.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "hosts/common/frame_log.h"
#include "hosts/common/wall_clock.h"
#include "hosts/common/window_rules.h"
#include "hosts/sdl/screenshot.h"
#include "hosts/sdl/sdl_keys.h"
#include "hosts/sdl/sdl_x11.h"
#include "hosts/sdl/wayland_surface.h"
#include "hosts/x11/x11_connection.h"
#include "picture/colour_picture.h"
#include "picture/geometry.h"
#include "picture/page_diff.h"
#include "picture/sharp_scaler.h"
#include "process/end_signals.h"
#include "services/host.h"
#include "services/key_ring.h"
#include "utf8/printable.h"

namespace flackershow {

namespace {

using Clock = std::chrono::steady_clock;

// The title page's wait and a pause sleep on events; they wake this often
// anyway so that a signal landing just before the sleep began is still seen
// promptly.
constexpr int idle_wait_ms = 100;
constexpr std::size_t key_capacity = 64;
constexpr auto note_time = std::chrono::seconds(2);
constexpr const char* title = "flackershow";

bool is_set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

struct SdlState {
  SDL_Window* window = nullptr;
  SDL_Surface* surface = nullptr;  // the window's pixels; SDL owns it
  SDL_Surface* frame = nullptr;    // the scaled picture, 0xAARRGGBB
  SharpScaler scaler;
  // On Wayland the frame goes to the compositor in buffers of our own
  // instead of the window's surface; `held` is the part of the picture not
  // yet sent.
  std::unique_ptr<WaylandSurface> wayland;
  bool on_wayland = false;
  Rect held;

  // The picture as colours: a resize or an expose draws it again from here,
  // and a screenshot saves what it was made from.
  ColourPicture picture;
  bool repaint = false;  // the window lost its contents (expose)
  bool rescale = false;  // its size changed

  KeyInput key_input;
  KeyRing<key_capacity> keys;
  WindowKeyRules rules;

  // A note in the title (a screenshot's name) until `note_until`.
  std::string note;
  Clock::time_point note_until{};

  EndSignals signals;
  bool watching_x11 = false;
  FrameLog frame_log;
  ScreenshotQueue screenshots;

  Size output_size();
  void present(Rect dirty);
  void handle(const SDL_Event& event);
  void handle_window(const SDL_WindowEvent& event);
  void handle_key(const SDL_KeyboardEvent& event);
  void toggle_fullscreen();
  void take_screenshot();
  void show_screenshots();
  void show_title();
  void check_wayland();
  void pump();
  void drain();
  void wait_event(int timeout_ms);
};

// The window's size in pixels; without Wayland buffers of our own, that of
// its surface, which may have been replaced.
Size SdlState::output_size() {
  Size size;
  if (wayland) {
    SDL_GetWindowSizeInPixels(window, &size.w, &size.h);
    return size;
  }
  SDL_Surface* now = SDL_GetWindowSurface(window);
  if (!now) return {};
  if (now != surface) rescale = true;
  surface = now;
  return {now->w, now->h};
}

// Brings the window up to date: the part `dirty` of the picture, or all of it
// when the window is new, resized or exposed.
void SdlState::present(Rect dirty) {
  const Size size = output_size();
  if (size.w <= 0 || size.h <= 0) return;
  if (rescale || !frame || size != scaler.output()) {
    rescale = false;
    if (!frame || frame->w != size.w || frame->h != size.h) {
      if (frame) SDL_FreeSurface(frame);
      frame = SDL_CreateRGBSurfaceWithFormat(0, size.w, size.h, 32, SDL_PIXELFORMAT_ARGB8888);
      if (!frame) return;
      SDL_SetSurfaceBlendMode(frame, SDL_BLENDMODE_NONE);
    }
    scaler.set_output(size);
    dirty = whole_page;
  }
  if (repaint) dirty = whole_page;
  repaint = false;
  auto* pixels = static_cast<std::uint32_t*>(frame->pixels);
  const int pitch = frame->pitch / 4;
  if (wayland) {
    // Neither scaled nor sent while the compositor does not want a frame
    // (the window not visible, or the last frame not yet taken): what
    // changed meanwhile is drawn once it does.
    held = unite(held, dirty);
    if (held.empty() || !wayland->ready()) return;
    const Rect out = scaler.scale(picture.pixels(), held, pixels, pitch);
    held = wayland->show(pixels, pitch, size, out) ? Rect{} : whole_page;
    return;
  }
  if (dirty.empty()) return;
  const Rect out = scaler.scale(picture.pixels(), dirty, pixels, pitch);
  if (out.empty()) return;
  SDL_Rect area{out.x, out.y, out.w, out.h};
  SDL_Rect target = area;
  SDL_BlitSurface(frame, &area, surface, &target);
  SDL_UpdateWindowSurfaceRects(window, &area, 1);
}

void SdlState::handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      check_wayland();
      throw ProgramEnd{0};
    case SDL_WINDOWEVENT:
      handle_window(event.window);
      break;
    case SDL_KEYDOWN:
      handle_key(event.key);
      break;
    case SDL_TEXTINPUT: {
      TypedKeys typed = key_input.text(event.text.text);
      if (!rules.takes_text()) break;
      for (int i = 0; i < typed.count; ++i) keys.push(typed.keys[i]);
      break;
    }
    default:
      break;
  }
}

void SdlState::handle_window(const SDL_WindowEvent& event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
      throw ProgramEnd{0};
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      rescale = true;
      break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
      repaint = true;
      break;
    default:
      break;
  }
}

void SdlState::handle_key(const SDL_KeyboardEvent& event) {
  const KeyDown down = key_input.key_down(event.keysym.sym, event.keysym.mod);
  switch (rules.key_down(down, event.repeat == 0)) {
    case WindowKeyRules::Action::fullscreen:
      toggle_fullscreen();
      break;
    case WindowKeyRules::Action::screenshot:
      take_screenshot();
      break;
    case WindowKeyRules::Action::resume:
      key_input.claim_text();
      show_title();
      break;
    case WindowKeyRules::Action::pause:
      show_title();
      break;
    case WindowKeyRules::Action::press:
      keys.push(down.press);
      break;
    case WindowKeyRules::Action::text:
    case WindowKeyRules::Action::ignore:
      break;
  }
}

void SdlState::toggle_fullscreen() {
  const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  rescale = true;
}

// Saved off the frame loop (asking for the pictures folder may take a
// while); show_screenshots() tells the outcome.
void SdlState::take_screenshot() { screenshots.take(picture.indices(), std::time(nullptr)); }

void SdlState::show_screenshots() {
  Screenshot shot;
  while (screenshots.done(shot)) {
    note = shot.saved ? "saved " + shot.text : shot.text;
    note_until = Clock::now() + note_time;
    frame_log.note("screenshot", "saved %d", shot.saved ? 1 : 0);
    show_title();
  }
}

void SdlState::show_title() {
  std::string text = title;
  if (rules.paused()) text += " - paused";
  if (!note.empty()) text += " - " + note;
  SDL_SetWindowTitle(window, text.c_str());
}

// On Wayland, a connection to the compositor that broke ends the run with
// one line and status 1.
void SdlState::check_wayland() {
  if (!on_wayland) return;
  const std::string lost = wayland_connection_lost(window);
  if (lost.empty()) return;
  std::fprintf(stderr, "flackershow: %s\n", lost.c_str());
  std::fflush(stderr);
  throw ProgramEnd{1};
}

// Handles every event already waiting and a caught signal, takes an expired
// note out of the title, and redraws if an event asked for it.
void SdlState::pump() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) handle(event);
  check_wayland();
  if (const int signal = EndSignals::caught()) throw ProgramEnd{128 + signal};
  show_screenshots();
  if (!note.empty() && Clock::now() >= note_until) {
    note.clear();
    show_title();
  }
  if (repaint || rescale || !held.empty()) present({});
}

// pump(), and while paused, sleeps on events until a key ends the pause.
void SdlState::drain() {
  pump();
  while (rules.paused()) wait_event(idle_wait_ms);
}

// Sleeps until an event comes or `timeout_ms` has passed (sooner when a note
// in the title runs out), then pumps.
void SdlState::wait_event(int timeout_ms) {
  if (!note.empty()) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(note_until - Clock::now()).count();
    timeout_ms = static_cast<int>(std::clamp<long long>(left, 1, timeout_ms));
  }
  SDL_Event event;
  if (SDL_WaitEventTimeout(&event, timeout_ms)) handle(event);
  pump();
}

namespace {

// The video driver SDL opened, or empty with `why` set when there is no
// display to show on.
std::string open_video(std::string& why) {
  const bool chosen = is_set("SDL_VIDEODRIVER");
  if (!is_set("DISPLAY") && !is_set("WAYLAND_DISPLAY") && !chosen) {
    why = "no display (DISPLAY and WAYLAND_DISPLAY are not set)";
    return {};
  }
  // Only X11 to try: spare the other drivers' complaints on stderr.
  if (is_set("DISPLAY") && !is_set("WAYLAND_DISPLAY") && !chosen) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  }
  // The host handles the signals itself (end_signals.h).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    why = std::string("no display could be opened (");
    // Both may show what the environment says: escaped, as any echoed word.
    if (is_set("DISPLAY")) why += "DISPLAY=" + printable(std::getenv("DISPLAY")) + ": ";
    why += printable(SDL_GetError()) + ")";
    return {};
  }
  // SDL falls back to drivers that show nothing; only one asked for counts.
  std::string driver = SDL_GetCurrentVideoDriver();
  if (!chosen && (driver == "offscreen" || driver == "dummy")) {
    SDL_Quit();
    why = "no display could be opened";
    return {};
  }
  return driver;
}

// The window's size for the options on a desktop of `usable` size.
Size window_size(const WindowOptions& options, Size usable) {
  if (options.scale <= 0) return default_window_size(usable);
  const int scale = fitting_scale(usable, std::min(options.scale, max_window_scale));
  if (scale < options.scale) {
    const Size asked = scaled_window_size(options.scale);
    const Size size = scaled_window_size(scale);
    std::fprintf(stderr,
                 "flackershow: --scale %d (%d x %d) does not fit the desktop (%d x %d); "
                 "using --scale %d (%d x %d)\n",
                 options.scale, asked.w, asked.h, usable.w, usable.h, scale, size.w, size.h);
  }
  return scaled_window_size(scale);
}

}  // namespace

std::unique_ptr<SdlHost> SdlHost::open(const WindowOptions& options, std::string& why) {
  auto state = std::make_unique<SdlState>();
  // From here the host owns the signals and SDL: a failure below puts them
  // back in restore().
  std::unique_ptr<SdlHost> host(new SdlHost(std::move(state)));
  SdlState& s = *host->s_;
  s.frame_log = FrameLog::from_environment("window");
  s.signals.install();
  watch_x11_connection();
  s.watching_x11 = true;
  const std::string driver = open_video(why);
  if (driver.empty()) {
    host->restore();
    return nullptr;
  }
  if (driver == "x11") {
    // X11 takes the window's pixels through shared memory, cheaper than a GL
    // texture when the GL is a software one (as under Xvfb).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }

  SDL_Rect usable{0, 0, 640, 480};
  SDL_GetDisplayUsableBounds(0, &usable);
  const Size size = window_size(options, {usable.w, usable.h});
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  s.window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w, size.h,
                              flags);
  s.on_wayland = driver == "wayland";
  if (s.window && s.on_wayland) s.wayland = WaylandSurface::attach(s.window);
  if (!s.window || (!s.wayland && !SDL_GetWindowSurface(s.window))) {
    why = "the window could not be opened (" + printable(SDL_GetError()) + ")";
    host->restore();
    return nullptr;
  }
  watch_window_server(s.window);
  SDL_StartTextInput();
  s.present(whole_page);
  return host;
}

SdlHost::SdlHost(std::unique_ptr<SdlState> state) : s_(std::move(state)) {}

SdlHost::~SdlHost() { restore(); }

void SdlHost::show_text(const TextScreen& text) {
  s_->picture.show_text(text);
  s_->present(whole_page);
  s_->frame_log.note("text");
}

void SdlHost::show_page(const Page& page) {
  s_->present(s_->picture.show_page(page));
  s_->frame_log.note("page");
}

std::optional<KeyPress> SdlHost::next_key() {
  SdlState& s = *s_;
  s.drain();
  return s.keys.pop();
}

std::uint32_t SdlHost::ticks() { return read_wall_clock().tick; }

void SdlHost::wait_tick(std::uint32_t seen) {
  SdlState& s = *s_;
  s.drain();
  ClockReading now = read_wall_clock();
  if (now.tick != seen || !s.keys.empty()) return;
  const auto deadline = Clock::now() + now.until_next;
  for (;;) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return;
    s.wait_event(static_cast<int>(left.count()));
    if (!s.keys.empty()) return;
    // Pause came during the wait: hold the picture here; once it ends, the
    // tick waited for is long past.
    if (s.rules.paused()) {
      s.drain();
      return;
    }
  }
}

void SdlHost::wait_key() {
  SdlState& s = *s_;
  s.drain();
  while (s.keys.empty()) {
    s.wait_event(idle_wait_ms);
    s.drain();
  }
}

void SdlHost::restore() {
  SdlState& s = *s_;
  s.frame_log = FrameLog{};
  if (s.watching_x11) x11_closing();
  if (s.window || SDL_WasInit(SDL_INIT_VIDEO)) {
    if (s.frame) SDL_FreeSurface(s.frame);
    s.wayland.reset();
    if (s.window) SDL_DestroyWindow(s.window);
    s.frame = nullptr;
    s.surface = nullptr;
    s.window = nullptr;
    SDL_Quit();
  }
  if (s.watching_x11) {
    unwatch_x11_connection();
    s.watching_x11 = false;
  }
  s.signals.restore();
}

}  // namespace flackershow
