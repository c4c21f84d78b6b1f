#include "hosts/terminal/terminal_host.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "hosts/common/frame_log.h"
#include "hosts/common/wall_clock.h"
#include "hosts/terminal/terminal_input.h"
#include "hosts/terminal/terminal_render.h"
#include "hosts/terminal/terminal_session.h"
#include "services/host.h"

extern char** environ;

namespace flackershow {
namespace {

constexpr std::string_view begin_update = "\x1b[?2026h";
constexpr std::string_view end_update = "\x1b[?2026l";
constexpr std::size_t read_budget = 64 * 1024;
// How long the end waits for replies to the start's queries still to come.
constexpr int reply_drain_ms = 250;

std::int64_t steady_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

const char* pictures_name(PixelMode mode) {
  static constexpr const char* names[] = {"symbols", "sixels", "kitty"};
  return names[static_cast<int>(mode)];
}

const char* colours_name(ColourMode mode) {
  static constexpr const char* names[] = {"truecolor", "256", "16", "none"};
  return names[static_cast<int>(mode)];
}

TerminalCaps checked_caps() {
  const char* term = std::getenv("TERM");
  if (term && std::string_view(term) == "dumb") {
    throw std::runtime_error(
        "TERM is \"dumb\": this terminal cannot place characters or show colours");
  }
  return detect_caps(environ);
}

// Sends the queries and reads until the last one is answered or the time is
// up; keys typed meanwhile wait in `input`, and replies still to come are
// known there as replies.
TerminalCaps ask_terminal(TerminalSession& session, const TerminalCaps& environment,
                          TerminalInput& input) {
  if (!session.write_all(probe_queries(environment))) {
    return environment;
  }
  input.expect_replies();
  const std::int64_t end = steady_ms() + probe_timeout_ms;
  std::size_t taken = 0;
  for (std::int64_t now = steady_ms(); !input.replies().done() && now < end; now = steady_ms()) {
    pollfd p{session.input_fd(), POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(end - now)) <= 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (!(p.revents & POLLIN)) break;
    std::uint8_t buffer[1024];
    const ssize_t n = read(session.input_fd(), buffer, sizeof buffer);
    if (n <= 0) break;
    input.feed(std::span(buffer, static_cast<std::size_t>(n)), steady_ms());
    taken += static_cast<std::size_t>(n);
    if (taken > read_budget) break;  // a flood, not answers
  }
  return input.replies().apply(environment);
}

}  // namespace

bool terminal_available() { return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1; }

struct TerminalHost::State {
  TerminalSession session;
  TerminalInput input;  // from the start: replies and keys
  TerminalCaps caps;
  TerminalRenderer renderer;
  CellPixels cell{0, 0};             // measured by the text area's answer, if at all
  const TextScreen* text = nullptr;  // what is shown: one of the two
  const Page* page = nullptr;
  std::string out;
  int end_status = -1;  // once a signal or the terminal's loss ends the run
  // next_key reads the terminal once between two other host calls: a flood
  // of input costs one read per frame, and cannot keep the program polling.
  bool may_read = true;
  bool restored = false;
  FrameLog log = FrameLog::from_environment("terminal");

  explicit State(const TerminalCaps& environment)
      : session(STDIN_FILENO, STDOUT_FILENO, ""),
        caps(ask_terminal(session, environment, input)),
        renderer(caps) {
    session.set_goodbye(TerminalRenderer::goodbye(caps));
    // A terminal whose size says no pixels (VTE, zutty, terminology) may
    // still answer with its text area's: its cells' shape gives the 4:3.
    const TerminalSize now = session.size();
    const ProbeReplies& r = input.replies();
    if (now.pixel_width == 0 && r.text_pixel_width() >= now.columns &&
        r.text_pixel_height() >= now.rows) {
      cell = {r.text_pixel_width() / now.columns, r.text_pixel_height() / now.rows};
    }
    reset();
  }

  // The terminal's size, with the pixels its cells were measured at where it
  // does not say them.
  TerminalSize size() const {
    TerminalSize s = session.size();
    if (s.pixel_width == 0 && cell.width > 0) {
      s.pixel_width = s.columns * cell.width;
      s.pixel_height = s.rows * cell.height;
    }
    return s;
  }

  void reset() {
    renderer.reset(size());
    if (log) {
      const TerminalSize& s = renderer.size();
      const CellArea& a = renderer.area();
      const CellArea& t = renderer.text_area();
      log.note("mode",
               "pictures %s colours %s charset %s size %dx%d pixels %dx%d area %dx%d+%d+%d "
               "text %dx%d+%d+%d",
               pictures_name(caps.pixels), colours_name(caps.colours),
               caps.ascii_only ? "ascii" : "utf-8", s.columns, s.rows, s.pixel_width,
               s.pixel_height, a.columns, a.rows, a.column, a.row, t.columns, t.rows, t.column,
               t.row);
    }
  }

  void end_with(int status) {
    if (end_status < 0) end_status = status;
  }

  // Sends what the renderer made of the picture, as one update.
  std::size_t present() {
    out.clear();
    const bool synchronized = input.replies().synchronized();
    if (synchronized) out += begin_update;
    const std::size_t start = out.size();
    if (text) renderer.draw_text(*text, out);
    if (page) renderer.draw_page(*page, out);
    if (out.size() == start) return 0;
    if (synchronized) out += end_update;
    // Not all written: the terminal has gone, or an ending signal dropped the
    // rest (take_signals() ends the run).
    if (!session.write_all(out) && session.gone()) end_with(128 + SIGHUP);
    return out.size();
  }

  // Waits up to `timeout_ms` (-1: no limit, but never past the Esc timeout)
  // for input or a signal, and takes in what came.
  void pump(int timeout_ms) {
    if (std::optional<std::int64_t> due = input.deadline()) {
      const auto left = static_cast<int>(std::max<std::int64_t>(0, *due - steady_ms()));
      timeout_ms = timeout_ms < 0 ? left : std::min(timeout_ms, left);
    }
    pollfd fds[2] = {{session.input_fd(), POLLIN, 0}, {session.wake_fd(), POLLIN, 0}};
    const int ready = poll(fds, 2, timeout_ms);
    // Also when a write emptied the signal pipe while it waited.
    take_signals();
    // At most read_budget bytes per call: a flood is worked off quickly, yet
    // cannot hold the program here.
    for (std::size_t budget = read_budget; ready > 0 && (fds[0].revents & POLLIN) && budget;) {
      std::uint8_t buffer[4096];
      const ssize_t n = read(session.input_fd(), buffer, std::min(sizeof buffer, budget));
      if (n > 0) {
        input.feed(std::span(buffer, static_cast<std::size_t>(n)), steady_ms());
        budget -= static_cast<std::size_t>(n);
        if (static_cast<std::size_t>(n) < sizeof buffer) break;  // nothing more waiting
      } else {
        if (n < 0 && errno != EINTR && errno != EAGAIN) end_with(128 + SIGHUP);  // it has gone
        break;
      }
    }
    if (ready > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) end_with(128 + SIGHUP);
    input.expire(steady_ms());
    if (end_status >= 0) throw ProgramEnd{end_status};
  }

  void take_signals() {
    const TerminalSession::Signals s = session.take_signals();
    if (s.terminate) end_with(128 + s.terminate);
    if (s.resumed) session.resume();
    if (s.resumed || s.resize) {
      reset();
      present();
    }
  }
};

TerminalHost::TerminalHost() : state_(std::make_unique<State>(checked_caps())) {}

TerminalHost::~TerminalHost() { restore(); }

void TerminalHost::show_text(const TextScreen& text) {
  State& s = *state_;
  s.text = &text;
  s.page = nullptr;
  s.may_read = true;
  const std::size_t bytes = s.present();
  s.log.note("text", "bytes %zu", bytes);
}

void TerminalHost::show_page(const Page& page) {
  State& s = *state_;
  s.text = nullptr;
  s.page = &page;
  s.may_read = true;
  const std::size_t bytes = s.present();
  s.log.note("page", "bytes %zu cells %d", bytes, s.renderer.cells_examined());
}

std::optional<KeyPress> TerminalHost::next_key() {
  State& s = *state_;
  if (s.may_read || s.end_status >= 0) {
    s.may_read = false;
    s.pump(0);
  }
  return s.input.take();
}

std::uint32_t TerminalHost::ticks() { return read_wall_clock().tick; }

void TerminalHost::wait_tick(std::uint32_t seen) {
  State& s = *state_;
  s.may_read = true;
  for (;;) {
    const ClockReading now = read_wall_clock();
    if (now.tick != seen || s.input.has_key()) return;
    s.pump(wait_milliseconds(now));
  }
}

void TerminalHost::wait_key() {
  State& s = *state_;
  s.may_read = true;
  while (!s.input.has_key()) s.pump(-1);
}

void TerminalHost::restore() {
  State& s = *state_;
  if (s.restored) return;
  s.restored = true;
  // Replies still on their way would reach the shell as typing: they get a
  // moment to come, and are dropped with the rest of the input.
  for (const std::int64_t end = steady_ms() + reply_drain_ms;
       s.input.expecting_replies() && steady_ms() < end;) {
    pollfd p{s.session.input_fd(), POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(std::max<std::int64_t>(0, end - steady_ms()))) <= 0 ||
        !(p.revents & POLLIN)) {
      break;
    }
    std::uint8_t buffer[1024];
    const ssize_t n = read(s.session.input_fd(), buffer, sizeof buffer);
    if (n <= 0) break;
    s.input.feed(std::span(buffer, static_cast<std::size_t>(n)), steady_ms());
  }
  s.session.hand_back();
}

}  // namespace flackershow
