// The host in a terminal, for machines without a display (SSH, a console,
// tmux). Standard input gives the keys, standard output shows the pictures.
//
// - Display: the text screen as text in the middle; the graphics pages in the
//   best form the terminal has, as it answers when asked at the start
//   (terminal_probe.h; at most probe_timeout_ms), else as the environment
//   says (terminal_layout.h); drawn by terminal_render.h, each presentation
//   inside a synchronized update once the terminal has said it knows them;
//   SIGWINCH presents again at the new size at once. Below 80 x 25
//   one line says the size needed, and the picture comes back once it fits.
// - Keys: the terminal's bytes through TerminalInput (terminal_input.h), which
//   also reads the replies to the start's queries, however late they come;
//   replies still awaited at the end get up to reply_drain_ms to come, so
//   that none reaches the shell.
// - Clock and pacing: ticks since local midnight (wall_clock.h); the waits
//   sleep in poll() on the terminal and the signal pipe until the tick
//   boundary, a key, the end of an Esc timeout or a signal; nothing spins.
// - The terminal is taken over and handed back by TerminalSession
//   (terminal_session.h), on every way out. Ctrl-C, Ctrl-Z and Ctrl-\ are the
//   terminal's SIGINT, SIGTSTP and SIGQUIT, never keys. SIGINT, SIGTERM and
//   SIGHUP end the run, by ProgramEnd from the next next_key, wait_tick or
//   wait_key (a terminal that has gone as SIGHUP would), also while a frame
//   is being written to a terminal that reads nothing (the rest of it is
//   dropped); every other signal that ends a process puts the terminal back
//   and ends it by that signal.
// - The frame log (frame_log.h): "text" and "page" with the bytes sent
//   (pages also the cells looked at again), and "mode" at each new size:
//   pictures, colours, charset, the size in cells and pixels, and where the
//   page's area and the text screen stand (COLUMNSxROWS+COLUMN+ROW, 0-based).
#pragma once

#include <memory>

#include "services/host.h"

namespace flackershow {

// Standard input and output are both terminals.
bool terminal_available();

class TerminalHost final : public Host {
 public:
  // Takes over the terminal. Throws std::runtime_error, leaving the terminal
  // as found, when it cannot show pictures (TERM=dumb) or cannot be set up.
  TerminalHost();
  ~TerminalHost() override;

  void show_text(const TextScreen& text) override;
  void show_page(const Page& page) override;
  std::optional<KeyPress> next_key() override;
  std::uint32_t ticks() override;
  void wait_tick(std::uint32_t seen) override;
  void wait_key() override;
  void restore() override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace flackershow
