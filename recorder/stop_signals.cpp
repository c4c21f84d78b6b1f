#include "recorder/stop_signals.h"

#include <unistd.h>

#include <csignal>

#include "recorder/staged_file.h"

namespace flackershow {
namespace {

constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};
volatile std::sig_atomic_t first_signal = 0;
struct sigaction previous[std::size(stop_signals)];

void on_stop_signal(int number) {
  if (first_signal == 0) {
    first_signal = number;
    return;
  }
  remove_staged_files();
  static constexpr char line[] =
      "flackershow-record: stopped at once; unfinished outputs removed\n";
  [[maybe_unused]] auto written = ::write(STDERR_FILENO, line, sizeof line - 1);
  ::_exit(128 + first_signal);
}

}  // namespace

StopSignals::StopSignals() {
  first_signal = 0;
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  action.sa_flags = SA_RESTART;  // a write to a slow pipe goes on
  sigemptyset(&action.sa_mask);
  for (int number : stop_signals) sigaddset(&action.sa_mask, number);
  for (std::size_t i = 0; i < std::size(stop_signals); ++i) {
    sigaction(stop_signals[i], nullptr, &previous[i]);
    if (previous[i].sa_handler != SIG_IGN) sigaction(stop_signals[i], &action, nullptr);
  }
}

StopSignals::~StopSignals() {
  for (std::size_t i = 0; i < std::size(stop_signals); ++i) {
    sigaction(stop_signals[i], &previous[i], nullptr);
  }
}

int StopSignals::received() { return first_signal; }

}  // namespace flackershow
