// The screen services, each against a page memset.
#include <memory>

#include "bench/floor_reporter.h"
#include "hosts/headless/headless_host.h"
#include "services/machine.h"

namespace flackershow {
namespace {

struct Bench {
  Bench() : host(0, {}), machine(std::make_unique<Machine>(host)) {
    machine->console.start_program();
    machine->screen.select_mode(9);
  }
  HeadlessHost host;
  std::unique_ptr<Machine> machine;
};

void line(benchmark::State& state) {
  Bench b;
  for (auto _ : state) b.machine->screen.draw_line(0, 0, 639, 349, 14);
}

void filled_box(benchmark::State& state) {
  Bench b;
  for (auto _ : state) b.machine->screen.draw_line(304, 74, 334, 249, 4, Shape::filled_box);
}

void ellipse(benchmark::State& state) {
  Bench b;
  for (auto _ : state) b.machine->screen.draw_ellipse(319, 247, 100);
}

void fill(benchmark::State& state) {
  Bench b;
  Screen& s = b.machine->screen;
  s.set_ink(6);
  int ink = 6;
  for (auto _ : state) {
    // Alternate the ink so that every pass fills the whole plate again.
    s.draw_ellipse(319, 247, 100, {.arc = Arc{3.4f, 5.95f}});
    s.draw_line(224, 270, 414, 270);
    s.flood_fill(319, 310);
    ink = ink == 6 ? 5 : 6;
    s.set_ink(ink);
  }
}

void save_and_restore(benchmark::State& state) {
  Bench b;
  std::array<std::uint8_t, saved_block_size(230, 100)> store{};
  Screen& s = b.machine->screen;
  s.draw_ellipse(300, 300, 40);
  for (auto _ : state) {
    s.save_block(185, 250, 414, 349, store);
    s.restore_block(store, 185, 250);
  }
}

// As the animation restores its blocks each frame: saved once, with its pixels.
void restore_base_block(benchmark::State& state) {
  Bench b;
  SavedBlock block(230, 100);
  b.machine->screen.save_block(185, 250, 414, 349, block);
  for (auto _ : state) b.machine->screen.restore_block(block, 185, 250);
}

// As the flame plots: 23 rows of 15 pixels, each with its colour.
void plot_345(benchmark::State& state) {
  Bench b;
  for (auto _ : state) {
    for (int v = 0; v < 23; ++v) {
      for (int u = 0; u < 15; ++u) {
        b.machine->screen.plot(u + 311.0f, v + 44.0f, static_cast<float>((u + v) & 15));
      }
    }
  }
}

// A page filled all over, then cleared: two page writes.
void fill_and_clear_page(benchmark::State& state) {
  Bench b;
  for (auto _ : state) {
    b.machine->screen.draw_line(0, 0, 639, 349, 1, Shape::filled_box);
    b.machine->screen.clear_page();
  }
}

}  // namespace
}  // namespace flackershow

BENCHMARK(flackershow::bench::page_memset);
BENCHMARK(flackershow::line);
BENCHMARK(flackershow::filled_box);
BENCHMARK(flackershow::ellipse);
BENCHMARK(flackershow::fill);
BENCHMARK(flackershow::save_and_restore);
BENCHMARK(flackershow::restore_base_block);
BENCHMARK(flackershow::plot_345);
BENCHMARK(flackershow::fill_and_clear_page);

int main(int argc, char** argv) { return flackershow::bench::run_with_floor(argc, argv); }
