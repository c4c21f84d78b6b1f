/*
 * Runs the program on a given host and turns the exception that ends it into an exit status.
 */
#include "hosts/common/run.h"

#include <memory>

#include "app/driver.h"
#include "services/errors.h"

namespace flackershow {

int run_on_host(Host& host, std::FILE* report) {
  auto machine = std::make_unique<Machine>(host);
  auto program = std::make_unique<Program>();
  try {
    run_program(*machine, *program);
  } catch (const ProgramEnd& end) {
    host.restore();
    return end.status;
  } catch (const RunError& error) {
    // The report goes to the machine's console first; the same line is printed only after the host
    // is restored.
    std::string line = machine->console.report(error);
    host.restore();
    std::fprintf(report, "%s\n", line.c_str());
    return 1;
  }
}

}  // namespace flackershow
