#include "hosts/sdl/sdl_host.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "hosts/common/text_pixels.h"
#include "hosts/common/wall_clock.h"
#include "hosts/sdl/geometry.h"
#include "hosts/sdl/sdl_keys.h"
#include "hosts/sdl/sharp_scaler.h"
#include "services/host.h"
#include "services/key_ring.h"

namespace flackershow {

namespace {

// The title page's wait sleeps on events; it wakes this often anyway so that a
// signal landing just before the sleep began is still seen promptly.
constexpr int key_wait_ms = 250;
constexpr std::size_t key_capacity = 64;

std::uint32_t argb(const Rgb& c) {
  return 0xFF000000u | (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
}

}  // namespace

struct SdlState {
  SDL_Window* window = nullptr;
  SDL_Surface* surface = nullptr;  // the window's pixels; SDL owns it
  SDL_Surface* frame = nullptr;    // the scaled picture, 0xAARRGGBB
  SharpScaler scaler;

  // The picture as colours, and the page it was last made from: a resize or
  // an expose draws it again from here.
  std::array<std::uint32_t, page_pixels> picture{};
  Page drawn{};
  bool drawn_valid = false;
  bool repaint = false;  // the window lost its contents (expose)
  bool rescale = false;  // its size changed

  KeyInput key_input;
  KeyRing<key_capacity> keys;

  std::FILE* frame_log = nullptr;
  std::array<std::uint32_t, 16> colours{};

  Rect paint_page(const Page& page);
  void paint_text(const TextScreen& text);
  void present(Rect dirty);
  void log_frame(const char* kind);
  void handle(const SDL_Event& event);
  void drain();
};

// Colours the part of the page that differs from what was drawn last and
// returns it.
Rect SdlState::paint_page(const Page& page) {
  int top = page_height;
  int bottom = -1;
  int left = page_width;
  int right = -1;
  for (int y = 0; y < page_height; ++y) {
    const std::uint8_t* now = page.data() + y * page_width;
    std::uint8_t* before = drawn.data() + y * page_width;
    const RowSpan span = drawn_valid ? row_change(now, before) : RowSpan{0, page_width - 1};
    if (span.empty()) continue;
    const int x0 = span.first;
    const int x1 = span.last;
    std::uint32_t* to = picture.data() + y * page_width;
    for (int x = x0; x <= x1; ++x) to[x] = colours[now[x] & 15];
    std::copy(now + x0, now + x1 + 1, before + x0);
    top = std::min(top, y);
    bottom = y;
    left = std::min(left, x0);
    right = std::max(right, x1);
  }
  drawn_valid = true;
  if (bottom < 0) return {};
  return {left, top, right - left + 1, bottom - top + 1};
}

void SdlState::paint_text(const TextScreen& text) {
  drawn_valid = false;
  draw_text_screen(text, drawn);
  for (int i = 0; i < page_pixels; ++i) picture[i] = colours[drawn[i]];
}

// Brings the window up to date: the part `dirty` of the picture, or all of it
// when the window is new, resized or exposed.
void SdlState::present(Rect dirty) {
  SDL_Surface* now = SDL_GetWindowSurface(window);
  if (!now) return;
  if (now != surface || rescale || !frame || Size{now->w, now->h} != scaler.output()) {
    surface = now;
    rescale = false;
    if (!frame || frame->w != now->w || frame->h != now->h) {
      if (frame) SDL_FreeSurface(frame);
      frame = SDL_CreateRGBSurfaceWithFormat(0, now->w, now->h, 32, SDL_PIXELFORMAT_ARGB8888);
      if (!frame) return;
      SDL_SetSurfaceBlendMode(frame, SDL_BLENDMODE_NONE);
    }
    scaler.set_output({now->w, now->h});
    dirty = whole_page;
  }
  if (repaint) dirty = whole_page;
  repaint = false;
  if (dirty.w <= 0 || dirty.h <= 0) return;
  Rect out = scaler.scale(picture.data(), dirty, static_cast<std::uint32_t*>(frame->pixels),
                          frame->pitch / 4);
  if (out.w <= 0 || out.h <= 0) return;
  SDL_Rect area{out.x, out.y, out.w, out.h};
  SDL_Rect target = area;
  SDL_BlitSurface(frame, &area, surface, &target);
  SDL_UpdateWindowSurfaceRects(window, &area, 1);
}

void SdlState::log_frame(const char* kind) {
  if (!frame_log) return;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::fprintf(frame_log, "%s %lld%09ld\n", kind, static_cast<long long>(now.tv_sec), now.tv_nsec);
}

void SdlState::handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      throw ProgramEnd{0};
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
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
      break;
    case SDL_KEYDOWN: {
      KeyDown down = key_input.key_down(event.key.keysym.sym, event.key.keysym.mod);
      if (down.kind == KeyDown::Kind::press) {
        keys.push(down.press);
      } else if (down.kind == KeyDown::Kind::fullscreen && !event.key.repeat) {
        bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
        SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        rescale = true;
      }
      break;
    }
    case SDL_TEXTINPUT: {
      TypedKeys typed = key_input.text(event.text.text);
      for (int i = 0; i < typed.count; ++i) keys.push(typed.keys[i]);
      break;
    }
    default:
      break;
  }
}

// Handles every event already waiting, then redraws if one asked for it.
void SdlState::drain() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) handle(event);
  if (repaint || rescale) present({});
}

std::unique_ptr<SdlHost> SdlHost::open(std::string& why) {
  auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  const bool chosen = set("SDL_VIDEODRIVER");
  if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !chosen) {
    why = "no display (DISPLAY and WAYLAND_DISPLAY are not set)";
    return nullptr;
  }
  // Only X11 to try: spare the other drivers' complaints on stderr.
  if (set("DISPLAY") && !set("WAYLAND_DISPLAY") && !chosen) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    why = std::string("no display could be opened (");
    if (set("DISPLAY")) why += std::string("DISPLAY=") + std::getenv("DISPLAY") + ": ";
    why += std::string(SDL_GetError()) + ")";
    return nullptr;
  }
  // SDL falls back to drivers that show nothing; only one asked for counts.
  const std::string_view driver = SDL_GetCurrentVideoDriver();
  if (!chosen && (driver == "offscreen" || driver == "dummy")) {
    SDL_Quit();
    why = "no display could be opened";
    return nullptr;
  }
  auto state = std::make_unique<SdlState>();
  for (int i = 0; i < 16; ++i) state->colours[i] = argb(palette[i]);
  state->picture.fill(state->colours[0]);
  // From here the host owns SDL: a failure below shuts it down in restore().
  std::unique_ptr<SdlHost> host(new SdlHost(std::move(state)));
  SdlState& s = *host->s_;

  SDL_Rect usable{0, 0, 640, 480};
  SDL_GetDisplayUsableBounds(0, &usable);
  Size size = default_window_size({usable.w, usable.h});
  // X11 takes the window's pixels through shared memory, cheaper than a GL
  // texture when the GL is a software one (as under Xvfb).
  if (driver == "x11") {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  s.window = SDL_CreateWindow("flackershow", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w,
                              size.h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!s.window || !SDL_GetWindowSurface(s.window)) {
    why = std::string("the window could not be opened (") + SDL_GetError() + ")";
    host->restore();
    return nullptr;
  }
  SDL_StartTextInput();
  if (const char* path = std::getenv("FLACKERSHOW_FRAME_LOG"); path && *path) {
    s.frame_log = std::fopen(path, "w");
    if (s.frame_log) {
      std::setvbuf(s.frame_log, nullptr, _IOLBF, 0);
    } else {
      std::fprintf(stderr, "flackershow: cannot write the frame log %s; running without it\n",
                   path);
    }
  }
  s.present(whole_page);
  return host;
}

SdlHost::SdlHost(std::unique_ptr<SdlState> state) : s_(std::move(state)) {}

SdlHost::~SdlHost() { restore(); }

void SdlHost::show_text(const TextScreen& text) {
  s_->paint_text(text);
  s_->present(whole_page);
  s_->log_frame("text");
}

void SdlHost::show_page(const Page& page) {
  s_->present(s_->paint_page(page));
  s_->log_frame("page");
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
  const auto deadline = std::chrono::steady_clock::now() + now.until_next;
  for (;;) {
    auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, static_cast<int>(left.count()))) {
      s.handle(event);
      s.drain();
      if (!s.keys.empty()) return;
    }
  }
}

void SdlHost::wait_key() {
  SdlState& s = *s_;
  s.drain();
  while (s.keys.empty()) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, key_wait_ms)) s.handle(event);
    s.drain();
  }
}

void SdlHost::restore() {
  SdlState& s = *s_;
  if (s.frame_log) {
    std::fclose(s.frame_log);
    s.frame_log = nullptr;
  }
  if (!s.window && !SDL_WasInit(SDL_INIT_VIDEO)) return;
  if (s.frame) SDL_FreeSurface(s.frame);
  if (s.window) SDL_DestroyWindow(s.window);
  s.frame = nullptr;
  s.surface = nullptr;
  s.window = nullptr;
  SDL_Quit();
}

}  // namespace flackershow
