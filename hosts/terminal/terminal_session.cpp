#include "hosts/terminal/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "process/signal_handlers.h"

namespace flackershow {
namespace {

constexpr std::string_view take_over = "\x1b[?1049h\x1b[?25l\x1b[?7l";
// Cancels a sequence a crash may have cut off (CAN), ends a synchronized
// update left open, resets the colours, blanks the screen the program used,
// turns auto-wrap and the cursor back on and leaves the alternate screen (a
// terminal without one keeps the blank screen).
constexpr std::string_view give_back =
    "\x18\x1b[?2026l\x1b[0m\x1b[2J\x1b[H\x1b[?7h\x1b[?25h\x1b[?1049l";

// How long the goodbye waits for a terminal busy reading the last frame.
constexpr int goodbye_wait_ms = 250;

// Answered by ending the run (the host's next call throws ProgramEnd).
constexpr int answered_signals[] = {SIGINT, SIGTERM, SIGHUP};
// Faults: the handler runs on a stack of its own and once only, and the
// signal is never left ignored.
constexpr int fault_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
// Every other signal whose default is to end the process (the real-time
// signals too): the terminal is handed back, then the signal ends it.
constexpr int ending_signals[] = {
    SIGQUIT,   SIGUSR1,   SIGUSR2, SIGPIPE, SIGALRM, SIGXCPU,
    SIGXFSZ,   SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// What the signal handlers need. A handler reaches nothing but globals, and it
// must hand the terminal back (a crash, a second SIGTERM, a stop) or wake the
// host's poll, so this one object is global. The session fills it before the
// handlers are installed and clears `active` (with the signals blocked)
// before it writes anything else; the handlers only read it, apart from the
// flags.
struct SignalShared {
  volatile sig_atomic_t active = 0;
  int input = -1;
  int output = -1;  // never blocks, where the terminal could be opened so
  bool output_blocks = false;
  int wake_write = -1;
  termios saved{};
  char leave[512]{};
  std::size_t leave_length = 0;
  volatile sig_atomic_t terminate = 0;  // the signal number
  volatile sig_atomic_t resize = 0;
  volatile sig_atomic_t resumed = 0;
};
SignalShared shared;

// Writes the goodbye without waiting for a terminal that does not read: what
// is queued for it and not yet read (the frame being sent) is dropped to make
// room, and the terminal shows the goodbye once it reads again (its CAN ends
// a sequence the drop cut off). Async-signal-safe: write(2) and tcflush(3).
void write_goodbye() {
  bool flushed = false;
  if (shared.output_blocks) {
    tcflush(shared.output, TCOFLUSH);
    flushed = true;
  }
  std::size_t done = 0;
  while (done < shared.leave_length) {
    ssize_t n = write(shared.output, shared.leave + done, shared.leave_length - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN && !flushed) {
      tcflush(shared.output, TCOFLUSH);
      flushed = true;
    } else {
      break;
    }
  }
}

// Async-signal-safe: tcsetattr(3) and write_goodbye() only. The settings go
// back at once, not once the terminal has read what was sent.
void hand_back_from_handler() {
  if (!shared.active) return;
  shared.active = 0;
  tcsetattr(shared.input, TCSANOW, &shared.saved);
  write_goodbye();
}

void wake() {
  const char byte = 1;
  ssize_t ignored = write(shared.wake_write, &byte, 1);  // a full pipe is awake already
  (void)ignored;
}

void default_and_raise(int signal_number) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
  raise(signal_number);  // delivered once this handler returns
}

void on_terminate(int signal_number) {
  const int saved_errno = errno;
  if (shared.terminate || !shared.active) {
    hand_back_from_handler();
    default_and_raise(signal_number);
  } else {
    shared.terminate = signal_number;
    wake();
  }
  errno = saved_errno;
}

void on_ending(int signal_number) {
  hand_back_from_handler();
  default_and_raise(signal_number);
}

// The stop takes effect once the handler returns; the wake-up is seen after
// SIGCONT, or at once where the stop never comes (a process group without a
// shell to continue it discards SIGTSTP), and takes the terminal over again.
void on_stop(int signal_number) {
  const int saved_errno = errno;
  hand_back_from_handler();
  default_and_raise(signal_number);
  shared.resumed = 1;
  wake();
  errno = saved_errno;
}

void on_resize(int) {
  const int saved_errno = errno;
  shared.resize = 1;
  wake();
  errno = saved_errno;
}

void on_continue(int) {
  const int saved_errno = errno;
  shared.resumed = 1;
  wake();
  errno = saved_errno;
}

// One handler at a time.
sigset_t all_signals() {
  sigset_t all;
  sigfillset(&all);
  return all;
}

termios raw_mode(const termios& original) {
  termios raw = original;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF);
  // ISIG stays: Ctrl-C, Ctrl-Z and Ctrl-\ are the terminal's signals, not keys.
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 0;  // reads never block; poll() does the waiting
  raw.c_cc[VTIME] = 0;
  return raw;
}

void check_goodbye(std::string_view goodbye) {
  if (goodbye.size() + give_back.size() > sizeof shared.leave) {
    throw std::logic_error("terminal goodbye too long");
  }
}

void store_goodbye(std::string_view goodbye) {
  std::memcpy(shared.leave, goodbye.data(), goodbye.size());
  std::memcpy(shared.leave + goodbye.size(), give_back.data(), give_back.size());
  shared.leave_length = goodbye.size() + give_back.size();
}

}  // namespace

struct TerminalSession::Saved {
  termios original{};
  int write_fd = -1;  // the terminal opened again, to write without blocking
  int wake_read = -1;
  int wake_write = -1;
  std::vector<char> alternate_stack;
  stack_t old_stack{};
  SignalHandlers handlers;
};

TerminalSession::TerminalSession(int input, int output, std::string_view goodbye)
    : input_(input), output_(output), saved_(std::make_unique<Saved>()) {
  if (shared.active) throw std::runtime_error("the terminal is taken over already");
  check_goodbye(goodbye);
  if (tcgetattr(input_, &saved_->original) != 0) {
    throw std::runtime_error(std::string("cannot read the terminal's settings: ") +
                             std::strerror(errno));
  }
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_NONBLOCK | O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
  }
  saved_->wake_read = pipe_fds[0];
  saved_->wake_write = pipe_fds[1];
  // A file description of its own: non-blocking writes there leave the
  // shell's standard output as it is.
  if (const char* name = ttyname(output_)) {
    saved_->write_fd = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  }

  shared.input = input_;
  shared.output = saved_->write_fd >= 0 ? saved_->write_fd : output_;
  shared.output_blocks = saved_->write_fd < 0;
  shared.wake_write = saved_->wake_write;
  shared.saved = saved_->original;
  store_goodbye(goodbye);
  shared.terminate = 0;
  shared.resize = 0;
  shared.resumed = 0;

  // A crash by stack overflow needs a stack of its own for its handler.
  saved_->alternate_stack.resize(64 * 1024);
  stack_t stack{};
  stack.ss_sp = saved_->alternate_stack.data();
  stack.ss_size = saved_->alternate_stack.size();
  sigaltstack(&stack, &saved_->old_stack);

  // A signal ignored when the program started (nohup, a parent's SIGPIPE)
  // stays ignored, apart from the faults.
  const sigset_t all = all_signals();
  auto keep = [&](int signal_number, void (*handler)(int), int flags, bool unless_ignored) {
    saved_->handlers.install(
        signal_number, handler, flags, all,
        unless_ignored ? SignalHandlers::Ignored::keep : SignalHandlers::Ignored::replace);
  };
  for (int s : answered_signals) keep(s, on_terminate, 0, true);
  for (int s : fault_signals) keep(s, on_ending, SA_ONSTACK | SA_RESETHAND, false);
  for (int s : ending_signals) keep(s, on_ending, SA_ONSTACK | SA_RESETHAND, true);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) keep(s, on_ending, SA_ONSTACK | SA_RESETHAND, true);
  keep(SIGWINCH, on_resize, SA_RESTART, false);
  keep(SIGCONT, on_continue, SA_RESTART, false);
  keep(SIGTSTP, on_stop, 0, true);

  const termios raw = raw_mode(saved_->original);
  if (tcsetattr(input_, TCSADRAIN, &raw) != 0) {
    const int error = errno;
    hand_back();
    throw std::runtime_error(std::string("cannot set the terminal to raw input: ") +
                             std::strerror(error));
  }
  shared.active = 1;
  active_ = true;
  write_all(take_over);
}

TerminalSession::~TerminalSession() {
  hand_back();
  if (saved_->wake_read >= 0) close(saved_->wake_read);
  if (saved_->wake_write >= 0) close(saved_->wake_write);
  if (saved_->write_fd >= 0) close(saved_->write_fd);
}

void TerminalSession::hand_back() {
  sigset_t all, before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  const bool was_active = shared.active;
  shared.active = 0;
  if (active_ && was_active) {
    // The terminal gets a moment to take the goodbye after the last frame;
    // one that reads nothing gets it once it reads again.
    if (!shared.terminate) wait_writable(goodbye_wait_ms);
    write_goodbye();
    // Keys typed but never read (and late answers of the terminal) are
    // dropped rather than left to the shell.
    tcsetattr(input_, TCSANOW, &saved_->original);
    tcflush(input_, TCIFLUSH);
  }
  active_ = false;
  saved_->handlers.restore();
  if (!saved_->alternate_stack.empty()) {
    sigaltstack(&saved_->old_stack, nullptr);
    saved_->alternate_stack.clear();
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

void TerminalSession::set_goodbye(std::string_view goodbye) {
  check_goodbye(goodbye);
  sigset_t all, before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  store_goodbye(goodbye);
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

void TerminalSession::resume() {
  if (saved_->handlers.none()) return;  // handed back for good
  const termios raw = raw_mode(saved_->original);
  tcsetattr(input_, TCSANOW, &raw);
  // The stop's handler put back the default before stopping (unless SIGTSTP
  // is ignored, as it was found).
  if (saved_->handlers.holds(SIGTSTP)) {
    saved_->handlers.install(SIGTSTP, on_stop, 0, all_signals(), SignalHandlers::Ignored::replace);
  }
  shared.active = 1;
  active_ = true;
  write_all(take_over);
}

TerminalSession::Signals TerminalSession::take_signals() {
  char buffer[64];
  while (read(saved_->wake_read, buffer, sizeof buffer) > 0) {
  }
  Signals s;
  s.terminate = shared.terminate;
  s.resize = shared.resize;
  s.resumed = shared.resumed;
  // A terminate stays set: a second one is the one that does not wait.
  shared.resize = 0;
  shared.resumed = 0;
  return s;
}

int TerminalSession::wake_fd() const { return saved_->wake_read; }

TerminalSize TerminalSession::size() const {
  winsize ws{};
  if (ioctl(output_, TIOCGWINSZ, &ws) != 0 && ioctl(input_, TIOCGWINSZ, &ws) != 0) ws = {};
  if (ws.ws_col == 0 || ws.ws_row == 0) return {80, 25, 0, 0};
  return {ws.ws_col, ws.ws_row, ws.ws_xpixel, ws.ws_ypixel};
}

bool TerminalSession::write_all(std::string_view bytes) {
  while (!gone_ && !bytes.empty()) {
    // An ending signal abandons what is left: the program must end whatever
    // the terminal does. So does a stop, which handed the terminal back: the
    // rest would land on the shell's screen after it goes on.
    if (shared.terminate || !shared.active) return false;
    ssize_t n = write(shared.output, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      wait_writable(-1);
    } else {
      gone_ = true;
    }
  }
  return !gone_ && bytes.empty();
}

void TerminalSession::wait_writable(int timeout_ms) {
  pollfd fds[2] = {{shared.output, POLLOUT, 0}, {saved_->wake_read, POLLIN, 0}};
  if (poll(fds, 2, timeout_ms) <= 0) return;
  if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) gone_ = true;
  // What woke it is in the shared flags, read by take_signals().
  if (fds[1].revents & POLLIN) {
    char buffer[64];
    while (read(saved_->wake_read, buffer, sizeof buffer) > 0) {
    }
  }
}

}  // namespace flackershow
