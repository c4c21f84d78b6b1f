// The animation: one flame frame, one smoke frame and the set-up, each
// against a page memset. The frames run over the headless host, whose clock
// moves one tick per frame.
#include <memory>

#include "app/frame.h"
#include "app/scene.h"
#include "app/sprites.h"
#include "bench/floor_reporter.h"
#include "hosts/headless/headless_host.h"

namespace flackershow {
namespace {

struct Bench {
  Bench()
      : host(0, {}),
        machine(std::make_unique<Machine>(host)),
        program(std::make_unique<Program>()) {
    machine->console.start_program();
    machine->screen.select_mode(9);
    build_sprite_tables(*machine, *program);
    draw_scene(*machine, *program);
    start_candle(*machine, *program);
  }
  HeadlessHost host;
  std::unique_ptr<Machine> machine;
  std::unique_ptr<Program> program;
};

void flame_frame(benchmark::State& state) {
  Bench b;
  for (auto _ : state) {
    b.program->demo.burn_depth = 0;
    frame(*b.machine, *b.program, no_watcher());
  }
}

void smoke_frame(benchmark::State& state) {
  Bench b;
  for (auto _ : state) {
    b.program->demo.burn_depth = 175;
    b.program->demo.drop_row = 175;
    b.program->demo.smoke_rise = 100;
    frame(*b.machine, *b.program, no_watcher());
  }
}

void set_up(benchmark::State& state) {
  HeadlessHost host(0, {});
  auto machine = std::make_unique<Machine>(host);
  auto program = std::make_unique<Program>();
  machine->console.start_program();
  for (auto _ : state) {
    machine->screen.select_mode(9);
    build_sprite_tables(*machine, *program);
    draw_scene(*machine, *program);
  }
}

}  // namespace
}  // namespace flackershow

BENCHMARK(flackershow::bench::page_memset);
BENCHMARK(flackershow::flame_frame);
BENCHMARK(flackershow::smoke_frame);
BENCHMARK(flackershow::set_up);

int main(int argc, char** argv) { return flackershow::bench::run_with_floor(argc, argv); }
