// Runs the program over a host and turns the way it ended into an exit
// status: 0 after end_program, 1 after a run-time error (its report goes to
// the text screen, then, once the host has put the display back, to `report`).
// A host ends a run from outside by throwing ProgramEnd from one of its calls:
// with 0 for a closed window, 128 + N for signal N.
#pragma once

#include <cstdio>
#include <functional>

#include "services/host.h"
#include "services/machine.h"

namespace flackershow {

int run_on_host(Host& host, std::FILE* report);

// The same for any body that runs on the machine; run_on_host runs the program.
int run_guarded(Host& host, std::FILE* report, const std::function<void(Machine&)>& body);

}  // namespace flackershow
