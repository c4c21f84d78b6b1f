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

int run_on_host(Host& host, std::FILE* report) {
  auto animation = std::make_unique<Animation>();
  return run_guarded(host, report, [&](Machine& machine) { run_animation(machine, *animation); });
}

}  // namespace flackershow
