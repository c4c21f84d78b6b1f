/*
 * Runs a body on a fresh Machine over the host and makes an exit status of how it ended. The
 * public entries all lead to guarded, which restores the host after a normal return, a ProgramEnd
 * or a RunError. For Start::burning, run_on_host puts a BurningStart between the machine and the
 * host.
 */
#include "entry/run.h"

#include <memory>

#include "app/driver.h"
#include "services/errors.h"

namespace flackershow {

namespace {

int guarded(Host& host, const ReportLine& report, const std::function<void(Machine&)>& body) {
  auto machine = std::make_unique<Machine>(host);
  try {
    body(*machine);
  } catch (const ProgramEnd& end) {
    host.restore();
    return end.status;
  } catch (const RunError& error) {
    // The line is kept in a string because it is handed on only after restore.
    std::string line = machine->console.report(error);
    host.restore();
    report(line);
    return 1;
  }
  host.restore();
  return 0;
}

ReportLine to_file(std::FILE* file) {
  return [file](const std::string& line) { std::fprintf(file, "%s\n", line.c_str()); };
}

}  // namespace

int run_guarded(Host& host, std::FILE* report, const std::function<void(Machine&)>& body) {
  return guarded(host, to_file(report), body);
}

std::optional<KeyPress> BurningStart::next_key() {
  // Only the first call yields the Space, so each run needs a new BurningStart, as run_on_host
  // makes.
  if (!space_taken_) {
    space_taken_ = true;
    return KeyPress{' ', 57};
  }
  return host_.next_key();
}

int run_on_host(Host& host, const ReportLine& report, Start start, Watcher& watcher) {
  auto animation = std::make_unique<Animation>();
  BurningStart burning(host);
  Host& runs_on = start == Start::burning ? static_cast<Host&>(burning) : host;
  return guarded(runs_on, report,
                 [&](Machine& machine) { run_animation(machine, *animation, watcher); });
}

int run_on_host(Host& host, std::FILE* report, Start start, Watcher& watcher) {
  return run_on_host(host, to_file(report), start, watcher);
}

}  // namespace flackershow
