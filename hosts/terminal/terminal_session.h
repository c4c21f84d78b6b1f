// The terminal taken over for the run and handed back on every way out.
//
// Taking over: raw input (no echo, no line editing, no flow control; Ctrl-C,
// Ctrl-Z and Ctrl-\ still make the terminal send SIGINT, SIGTSTP and
// SIGQUIT), the alternate screen, the cursor hidden, auto-wrap off.
// Handing back puts all of it back as it was found and blanks the screen the
// program used, without waiting for a terminal that has stopped reading: the
// settings go back at once, what it has not read yet is dropped, and it shows
// the goodbye once it reads again. Writes never block the program: a
// terminal that reads nothing holds it in a wait that any signal ends. It
// happens:
// - at hand_back() or destruction, whichever comes first;
// - from the handler of every signal whose default is to end the process
//   (faults such as SIGSEGV, also on stack overflow; SIGQUIT, SIGUSR1,
//   SIGALRM, SIGPIPE, the real-time signals, ...), which then ends the
//   process by that same signal;
// - from the handler of a second SIGINT, SIGTERM or SIGHUP while the first
//   is still unanswered, which then ends the process by that signal;
// - from the handler of SIGTSTP, before the process stops; once it goes on
//   (or if the stop is discarded), the host is woken to take the terminal
//   over again (resume()).
// A first SIGINT, SIGTERM or SIGHUP, SIGWINCH and SIGCONT only wake the host:
// wake_fd() turns readable and take_signals() says what came. A signal that
// was ignored when the session began stays ignored (faults apart). One
// session at a time.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "hosts/terminal/terminal_layout.h"

namespace flackershow {

class TerminalSession {
 public:
  // Takes over the terminal on `input` and `output`; `goodbye` is written
  // first when handing it back. Throws std::runtime_error, leaving the
  // terminal as found, when it cannot be taken over.
  TerminalSession(int input, int output, std::string_view goodbye);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Replaces what is written first when handing the terminal back (once the
  // terminal's answers have shown what the pictures need undone).
  void set_goodbye(std::string_view goodbye);

  // Hands the terminal back. Idempotent.
  void hand_back();

  // After SIGCONT: takes the terminal over again (its contents are unknown).
  void resume();

  struct Signals {
    int terminate = 0;     // SIGINT, SIGTERM or SIGHUP: its number
    bool resize = false;   // SIGWINCH
    bool resumed = false;  // SIGCONT, or after SIGTSTP
  };
  // What has come since the last call; empties wake_fd().
  Signals take_signals();

  int input_fd() const { return input_; }
  int wake_fd() const;

  // The terminal's size now (80 x 25 where it does not say).
  TerminalSize size() const;

  // Writes all of `bytes`, waiting while the terminal reads nothing. Returns
  // false once the terminal is gone (gone()), or at once when an ending
  // signal has come or a handler has handed the terminal back (a stop): what
  // was left is dropped.
  bool write_all(std::string_view bytes);
  bool gone() const { return gone_; }

 private:
  // Waits until the terminal takes bytes, a signal comes or `timeout_ms`
  // (-1: no limit) has passed.
  void wait_writable(int timeout_ms);

  int input_;
  int output_;
  bool active_ = false;
  bool gone_ = false;
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

}  // namespace flackershow
