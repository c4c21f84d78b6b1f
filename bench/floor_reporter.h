// Benchmarks measured against the physical floor: a plain memset of one
// 640 x 350 page, run first in the same process. Every result is printed in
// nanoseconds and as a multiple of that floor.
#pragma once

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <string>

#include "services/video.h"

namespace flackershow::bench {

inline void page_memset(benchmark::State& state) {
  static Page page;
  int value = 0;
  for (auto _ : state) {
    std::memset(page.data(), ++value & 15, page.size());
    benchmark::ClobberMemory();
  }
}

class FloorReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      std::string name = run.benchmark_name();
      double ns = run.GetAdjustedRealTime();
      const bool floor_run = name.find("page_memset") != std::string::npos;
      if (floor_run && (run.aggregate_name.empty() || run.aggregate_name == "median")) floor_ = ns;
      if (floor_ > 0) {
        std::printf("  %-48s %12.0f ns  = %6.2f x page memset\n", name.c_str(), ns, ns / floor_);
      }
    }
  }

 private:
  double floor_ = 0;
};

// Runs the registered benchmarks with the floor reporter; page_memset must be
// registered first.
inline int run_with_floor(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  FloorReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace flackershow::bench
