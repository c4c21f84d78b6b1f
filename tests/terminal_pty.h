// A program on a pseudo-terminal of a chosen size, for the terminal host's
// tests: it starts with exactly the environment given, everything it writes
// is kept, and the test types, sends signals and reads the terminal's
// settings. The harness holds the terminal's far end open too, so that the
// settings and the last bytes can still be read after the program has ended.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace flackershow::pty {

struct Terminal {
  int columns = 160;
  int rows = 50;
  int pixel_width = 0;
  int pixel_height = 0;
  std::vector<int> ignored_signals;  // ignored when the program starts (nohup)
  std::vector<std::string> arguments;
};

class Process {
 public:
  Process(const std::string& path, const std::vector<std::string>& environment,
          Terminal terminal = {}) {
    winsize size{static_cast<unsigned short>(terminal.rows),
                 static_cast<unsigned short>(terminal.columns),
                 static_cast<unsigned short>(terminal.pixel_width),
                 static_cast<unsigned short>(terminal.pixel_height)};
    std::vector<std::string> env = environment;
    std::vector<char*> envp;
    for (std::string& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = {path};
    words.insert(words.end(), terminal.arguments.begin(), terminal.arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      // Signals as a shell starts a program: default, none blocked.
      for (int s = 1; s < NSIG; ++s) ::signal(s, SIG_DFL);
      for (int s : terminal.ignored_signals) ::signal(s, SIG_IGN);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    if (pid_ > 0) far_end_ = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
  }

  ~Process() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (far_end_ >= 0) close(far_end_);
    if (master_ >= 0) close(master_);
  }

  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool started() const { return pid_ > 0 && master_ >= 0 && far_end_ >= 0; }
  pid_t pid() const { return pid_; }
  const std::string& output() const { return output_; }

  // Reads until `text` has come (after `from`), for up to `ms` milliseconds.
  bool wait_for(std::string_view text, int ms, std::size_t from = 0) {
    const auto end = now() + ms;
    while (output_.find(text, from) == std::string::npos) {
      if (now() >= end || !read_some(static_cast<int>(end - now()))) {
        return output_.find(text, from) != std::string::npos;
      }
    }
    return true;
  }

  // Reads whatever comes for `ms` milliseconds.
  void read_for(int ms) {
    const auto end = now() + ms;
    while (now() < end) read_some(static_cast<int>(end - now()));
  }

  void type(std::string_view bytes) {
    if (write(master_, bytes.data(), bytes.size()) < 0) output_ += "<cannot type>";
  }

  void signal(int signal_number) { kill(pid_, signal_number); }

  // The terminal changes its size (the program gets SIGWINCH).
  void resize(int columns, int rows) {
    winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0, 0};
    ioctl(master_, TIOCSWINSZ, &size);
  }

  // Turns line editing off, so that unread_input() counts partial lines too.
  void raw_input() {
    termios t = settings();
    t.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    tcsetattr(far_end_, TCSANOW, &t);
  }

  // Bytes typed that no program has read yet (what a shell would read next).
  int unread_input() const {
    int n = 0;
    return ioctl(far_end_, FIONREAD, &n) == 0 ? n : 0;
  }

  // Bytes the program has written that the test has not read yet.
  int unread() const {
    int n = 0;
    return ioctl(master_, FIONREAD, &n) == 0 ? n : 0;
  }

  // The wait status once the program has ended within `ms` milliseconds,
  // reading what it writes meanwhile unless `reading` is false (a terminal
  // that has stopped reading).
  std::optional<int> wait_end(int ms, bool reading = true) {
    const auto end = now() + ms;
    while (!status_) {
      int status = 0;
      rusage usage{};
      if (wait4(pid_, &status, WNOHANG, &usage) == pid_) {
        status_ = status;
        peak_kb_ = usage.ru_maxrss;
        break;
      }
      if (now() >= end) return std::nullopt;
      if (reading) {
        read_some(20);
      } else {
        usleep(5000);
      }
    }
    while (reading && read_some(0)) {
    }
    return status_;
  }

  // The largest resident size the program reached, once it has ended.
  long peak_kb() const { return peak_kb_; }

  // The terminal's settings now.
  termios settings() const {
    termios t{};
    tcgetattr(far_end_, &t);
    return t;
  }

 private:
  static long long now() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }

  // Waits up to `ms` for output and takes it in; false when none came.
  bool read_some(int ms) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0 || !(p.revents & POLLIN)) return false;
    char buffer[65536];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    output_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  int far_end_ = -1;
  std::string output_;
  std::optional<int> status_;
  long peak_kb_ = 0;
};

}  // namespace flackershow::pty
