// The animation: one flame frame, one smoke frame and the set-up, each
// against a page memset, and a whole candle's life against as many page
// memsets as it has frames. The frames run over the headless host, whose
// clock moves one tick per frame.
#include <cstdint>
#include <memory>

#include "app/driver.h"
#include "app/frame.h"
#include "app/scene.h"
#include "app/sprites.h"
#include "bench/floor_reporter.h"
#include "hosts/headless/headless_host.h"
#include "tests/support/headless_run.h"

namespace flackershow {
namespace {

struct Bench {
  Bench()
      : host(0, {}),
        machine(std::make_unique<Machine>(host)),
        animation(std::make_unique<Animation>()) {
    machine->console.start_program();
    machine->screen.select_mode(9);
    build_sprite_tables(*machine, *animation);
    draw_scene(*machine, *animation);
    start_candle(*machine, *animation);
  }
  HeadlessHost host;
  std::unique_ptr<Machine> machine;
  std::unique_ptr<Animation> animation;
};

void flame_frame(benchmark::State& state) {
  Bench b;
  for (auto _ : state) {
    b.animation->demo.burn_depth = 0;
    frame(*b.machine, *b.animation, no_watcher());
  }
}

void smoke_frame(benchmark::State& state) {
  Bench b;
  for (auto _ : state) {
    b.animation->demo.burn_depth = 175;
    b.animation->demo.drop_row = 175;
    b.animation->demo.smoke_rise = 100;
    frame(*b.machine, *b.animation, no_watcher());
  }
}

void set_up(benchmark::State& state) {
  HeadlessHost host(0, {});
  auto machine = std::make_unique<Machine>(host);
  auto animation = std::make_unique<Animation>();
  machine->console.start_program();
  for (auto _ : state) {
    machine->screen.select_mode(9);
    build_sprite_tables(*machine, *animation);
    draw_scene(*machine, *animation);
  }
}

// A candle's life and the start of the next, as the recorder runs it without
// pictures: the title page, the set-up and 16,300 frames from a start at noon.
constexpr std::int64_t life_frames = 16300;

void whole_life(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto run =
        std::make_unique<testing::HeadlessRun>(testing::space_first(), tick_of_day(12 * 3600));
    state.ResumeTiming();
    run->run(life_frames);
  }
  state.counters["frames"] = life_frames;
}

}  // namespace
}  // namespace flackershow

BENCHMARK(flackershow::bench::page_memset);
BENCHMARK(flackershow::flame_frame);
BENCHMARK(flackershow::smoke_frame);
BENCHMARK(flackershow::set_up);
BENCHMARK(flackershow::bench::page_memsets)
    ->Arg(flackershow::life_frames)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(flackershow::whole_life)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return flackershow::bench::run_with_floor(argc, argv); }
