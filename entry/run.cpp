#include "entry/run.h"

#include <memory>

#include "app/driver.h"
#include "services/errors.h"

namespace flackershow {

int run_guarded(Host& host, std::FILE* report, const std::function<void(Machine&)>& body) {
  auto machine = std::make_unique<Machine>(host);
  try {
    body(*machine);
  } catch (const ProgramEnd& end) {
    host.restore();
    return end.status;
  } catch (const RunError& error) {
    std::string line = machine->console.report(error);
    host.restore();
    std::fprintf(report, "%s\n", line.c_str());
    return 1;
  }
  host.restore();
  return 0;
}

std::optional<KeyPress> BurningStart::next_key() {
  if (!space_taken_) {
    space_taken_ = true;
    return KeyPress{' ', 57};
  }
  return host_.next_key();
}

int run_on_host(Host& host, std::FILE* report, Start start, Watcher& watcher) {
  auto animation = std::make_unique<Animation>();
  BurningStart burning(host);
  Host& runs_on = start == Start::burning ? static_cast<Host&>(burning) : host;
  return run_guarded(runs_on, report,
                     [&](Machine& machine) { run_animation(machine, *animation, watcher); });
}

}  // namespace flackershow
