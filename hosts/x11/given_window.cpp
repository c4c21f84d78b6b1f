#include "hosts/x11/given_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
// Xlib's name for its key event hides the machine's key; no key is read here.
#undef KeyPress

#include <array>
#include <bit>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "hosts/common/frame_log.h"
#include "hosts/common/wall_clock.h"
#include "hosts/x11/x11_connection.h"
#include "picture/colour_picture.h"
#include "picture/page_diff.h"
#include "picture/sharp_scaler.h"
#include "process/end_signals.h"
#include "utf8/printable.h"

namespace flackershow {

namespace {

// Waits with nothing to draw still wake this often, so that a signal landing
// just before the sleep began is seen promptly.
constexpr int idle_wait_ms = 100;

std::string hex(unsigned long id) {
  std::array<char, 24> text{};
  std::snprintf(text.data(), text.size(), "0x%lx", id);
  return text.data();
}

// What the Xlib error callback can reach, as it can reach nothing else: the
// window drawn in, the first refusal while open() checks it, whether the
// server has said the window is gone, and the handler of every other refusal
// (x11_connection.h).
struct Refusals {
  Window window = 0;
  bool checking = false;
  int first_code = 0;
  bool gone = false;
  XErrorHandler next = nullptr;
};
Refusals refusals;

int note_refusal(Display* display, XErrorEvent* error) {
  if (refusals.checking) {
    if (refusals.first_code == 0) refusals.first_code = error->error_code;
    return 0;
  }
  // A drawing request that crossed the window's destruction.
  if (error->resourceid == refusals.window &&
      (error->error_code == BadWindow || error->error_code == BadDrawable)) {
    refusals.gone = true;
    return 0;
  }
  return refusals.next ? refusals.next(display, error) : 0;
}

}  // namespace

bool parse_window_id(std::string_view text, unsigned long& id) {
  int base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
    base = 16;
  }
  if (text.empty() || text.front() == '-' || text.front() == '+') return false;
  unsigned long value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, base);
  if (error != std::errc{} || stop != end || value == 0 || value > 0xFFFFFFFFul) return false;
  id = value;
  return true;
}

struct GivenWindowState {
  Display* display = nullptr;
  Window window = 0;
  GC gc = nullptr;
  Visual* visual = nullptr;
  int depth = 0;
  Size size;

  // The window's pixels as this host last drew them, and the XImage over
  // them that XPutImage sends from.
  std::vector<std::uint32_t> out;
  XImage* image = nullptr;
  SharpScaler scaler;
  bool repaint = false;  // the window lost its contents (expose)
  bool resized = true;   // its size changed, or nothing was drawn yet

  ColourPicture picture;

  EndSignals signals;
  bool watching_x11 = false;
  FrameLog frame_log;

  void present(Rect dirty);
  void resize();
  void handle(const XEvent& event);
  void pump();
  void wait_events(int timeout_ms);
  void free_image();
};

void GivenWindowState::free_image() {
  if (!image) return;
  image->data = nullptr;  // the pixels are `out`'s
  XDestroyImage(image);
  image = nullptr;
}

// A new buffer and image at the window's size.
void GivenWindowState::resize() {
  free_image();
  out.assign(static_cast<std::size_t>(size.w) * size.h, picture.colour(0));
  image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0,
                       reinterpret_cast<char*>(out.data()), static_cast<unsigned>(size.w),
                       static_cast<unsigned>(size.h), 32, size.w * 4);
  if (image) {
    // The pixels are this machine's 32-bit words; Xlib converts if the
    // server's order differs.
    image->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
  }
  scaler.set_output(size);
  resized = false;
}

// Brings the window up to date: the part `dirty` of the picture, or all of it
// after a resize or an expose.
void GivenWindowState::present(Rect dirty) {
  if (resized) {
    resize();
    dirty = whole_page;
  }
  if (repaint) dirty = whole_page;
  repaint = false;
  if (!image || dirty.empty()) return;
  const Rect area = scaler.scale(picture.pixels(), dirty, out.data(), size.w);
  if (area.empty()) return;
  XPutImage(display, window, gc, image, area.x, area.y, area.x, area.y,
            static_cast<unsigned>(area.w), static_cast<unsigned>(area.h));
  XFlush(display);
}

void GivenWindowState::handle(const XEvent& event) {
  switch (event.type) {
    case ConfigureNotify:
      if (event.xconfigure.window == window &&
          Size{event.xconfigure.width, event.xconfigure.height} != size) {
        size = {event.xconfigure.width, event.xconfigure.height};
        resized = true;
      }
      break;
    case Expose:
      if (event.xexpose.count == 0) repaint = true;
      break;
    case DestroyNotify:
      if (event.xdestroywindow.window == window) refusals.gone = true;
      break;
    default:
      break;
  }
}

// Handles every event already waiting and a caught signal, and redraws if an
// event asked for it.
void GivenWindowState::pump() {
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    handle(event);
  }
  // The owner took its window back (a settings dialog closing its preview):
  // the run is over, as when our own window is closed.
  if (refusals.gone) throw ProgramEnd{0};
  if (const int signal = EndSignals::caught()) throw ProgramEnd{128 + signal};
  if (repaint || resized) present({});
}

// Sleeps until the display sends something or `timeout_ms` has passed, then
// pumps.
void GivenWindowState::wait_events(int timeout_ms) {
  pump();
  pollfd connection{ConnectionNumber(display), POLLIN, 0};
  poll(&connection, 1, timeout_ms);
  pump();
}

std::unique_ptr<GivenWindowHost> GivenWindowHost::open(const GivenWindow& given, std::string& why) {
  unsigned long id = given.id;
  const char* named = given.root ? std::getenv("XSCREENSAVER_WINDOW") : nullptr;
  if (named && *named && !parse_window_id(named, id)) {
    why = "XSCREENSAVER_WINDOW is not a window id ('" + printable(named) + "')";
    return nullptr;
  }
  const bool root = given.root && !(named && *named);
  const char* display_name = std::getenv("DISPLAY");
  if (!display_name || !*display_name) {
    why = "no display (DISPLAY is not set)";
    return nullptr;
  }

  auto state = std::make_unique<GivenWindowState>();
  std::unique_ptr<GivenWindowHost> host(new GivenWindowHost(std::move(state)));
  GivenWindowState& s = *host->s_;
  s.signals.install();
  s.display = XOpenDisplay(nullptr);
  if (!s.display) {
    why = "no display could be opened (DISPLAY=" + printable(display_name) + ")";
    host->restore();
    return nullptr;
  }
  s.window = root ? DefaultRootWindow(s.display) : id;

  // Whether the window is there and can be drawn in, with the server's
  // refusals counted rather than fatal.
  refusals = Refusals{s.window, true};
  XSync(s.display, False);
  XSetErrorHandler(note_refusal);
  XWindowAttributes attributes{};
  const Status got = XGetWindowAttributes(s.display, s.window, &attributes);
  if (got != 0) XSelectInput(s.display, s.window, StructureNotifyMask | ExposureMask);
  XSync(s.display, False);
  const std::string which = (root ? "the root window " : "the window ") + hex(s.window);
  if (got == 0 || refusals.first_code != 0) {
    why = which + " does not exist on the display " + printable(display_name);
    host->restore();
    return nullptr;
  }
  watch_x11_connection();
  s.watching_x11 = true;
  refusals.next = XSetErrorHandler(note_refusal);
  refusals.checking = false;

  const Visual* visual = attributes.visual;
  if (attributes.c_class != InputOutput || visual->c_class != TrueColor ||
      visual->red_mask != 0xFF0000 || visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF ||
      (attributes.depth != 24 && attributes.depth != 32)) {
    why = which + " has no 24-bit colour visual to draw in";
    host->restore();
    return nullptr;
  }
  s.visual = attributes.visual;
  s.depth = attributes.depth;
  s.size = {attributes.width, attributes.height};
  s.gc = XCreateGC(s.display, s.window, 0, nullptr);
  s.frame_log = FrameLog::from_environment("given-window");
  s.present(whole_page);
  return host;
}

GivenWindowHost::GivenWindowHost(std::unique_ptr<GivenWindowState> state) : s_(std::move(state)) {}

GivenWindowHost::~GivenWindowHost() { restore(); }

void GivenWindowHost::show_text(const TextScreen& text) {
  s_->picture.show_text(text);
  s_->present(whole_page);
  s_->frame_log.note("text");
}

void GivenWindowHost::show_page(const Page& page) {
  s_->present(s_->picture.show_page(page));
  s_->frame_log.note("page");
}

std::optional<KeyPress> GivenWindowHost::next_key() {
  s_->pump();
  return std::nullopt;
}

std::uint32_t GivenWindowHost::ticks() { return read_wall_clock().tick; }

void GivenWindowHost::wait_tick(std::uint32_t seen) {
  GivenWindowState& s = *s_;
  s.pump();
  wait_past_tick(seen, [&s](int ms) { s.wait_events(ms); });
}

void GivenWindowHost::wait_key() { s_->wait_events(idle_wait_ms); }

void GivenWindowHost::restore() {
  GivenWindowState& s = *s_;
  s.frame_log = FrameLog{};
  if (s.display) {
    // The window's own background again, as before the run (the root
    // window's is the desktop's); a window already gone is left alone.
    if (s.gc && !refusals.gone) XClearWindow(s.display, s.window);
    if (s.watching_x11) x11_closing();
    s.free_image();
    if (s.gc) XFreeGC(s.display, s.gc);
    s.gc = nullptr;
    XCloseDisplay(s.display);
    s.display = nullptr;
  }
  if (s.watching_x11) {
    unwatch_x11_connection();
    s.watching_x11 = false;
  }
  XSetErrorHandler(nullptr);
  refusals = Refusals{};
  s.signals.restore();
}

}  // namespace flackershow
