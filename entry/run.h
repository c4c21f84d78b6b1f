// Runs the program over a host and turns the way it ended into an exit
// status: 0 after end_program, 1 after a run-time error (its report goes to
// the text screen, then, once the host has put the display back, to `report`).
// A host ends a run from outside by throwing ProgramEnd from one of its calls:
// with 0 for a closed window, 128 + N for signal N.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "app/watcher.h"
#include "services/host.h"
#include "services/machine.h"

namespace flackershow {

// How a run begins: on the title page, as the program always did, or with the
// candle burning at once, as if Space had been typed before the title page
// appeared (a screensaver, a candle left on a second screen or a web page).
enum class Start { title, burning };

// `watcher` watches the run (app/watcher.h).
int run_on_host(Host& host, std::FILE* report, Start start = Start::title,
                Watcher& watcher = no_watcher());

// The same, handing the run-time error's one-line report to `report` once the
// host has put the display back (a message box, a log).
using ReportLine = std::function<void(const std::string& line)>;
int run_on_host(Host& host, const ReportLine& report, Start start = Start::title,
                Watcher& watcher = no_watcher());

// The same for any body that runs on the machine; run_on_host runs the program.
int run_guarded(Host& host, std::FILE* report, const std::function<void(Machine&)>& body);

// `host` with one Space typed ahead of its own keys. The program still writes
// the title page, but its first poll reads the Space before anything waits,
// so the title page is never presented, and every frame is the frame of a
// run whose Space came at tick 0.
class BurningStart final : public Host {
 public:
  explicit BurningStart(Host& host) : host_(host) {}
  void show_text(const TextScreen& text) override { host_.show_text(text); }
  void show_page(const Page& page) override { host_.show_page(page); }
  std::optional<KeyPress> next_key() override;
  std::uint32_t ticks() override { return host_.ticks(); }
  void wait_tick(std::uint32_t seen) override { host_.wait_tick(seen); }
  void wait_key() override { host_.wait_key(); }
  void restore() override { host_.restore(); }

 private:
  Host& host_;
  bool space_taken_ = false;
};

}  // namespace flackershow
