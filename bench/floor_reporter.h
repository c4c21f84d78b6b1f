// Benchmarks measured against the physical floor: a plain memset of one
// 640 x 350 page, run first in the same process. Every result is printed in
// nanoseconds and as a multiple of the floor measured last before it: the
// page memset, or `page_memsets/N`, N page memsets in one run, for a
// benchmark of N frames.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "services/display.h"

namespace flackershow::bench {

inline void page_memset(benchmark::State& state) {
  static Page page;
  int value = 0;
  for (auto _ : state) {
    std::memset(page.data(), ++value & 15, page.size());
    benchmark::ClobberMemory();
  }
}

// state.range(0) page memsets, one after the other, as a run of that many
// frames would clear its pages.
inline void page_memsets(benchmark::State& state) {
  static Page pages[2];
  const auto count = state.range(0);
  int value = 0;
  for (auto _ : state) {
    for (std::int64_t i = 0; i < count; ++i) {
      std::memset(pages[i & 1].data(), ++value & 15, page_pixels);
      benchmark::ClobberMemory();
    }
  }
}

class FloorReporter : public benchmark::ConsoleReporter {
 public:
  explicit FloorReporter(OutputOptions options) : ConsoleReporter(options) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.aggregate_name == "cv") continue;  // a percentage, not a time
      const std::string name = run.benchmark_name();
      const double ns =
          run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
      const auto floor_at = name.find("page_memset");
      if (floor_at != std::string::npos &&
          (run.aggregate_name.empty() || run.aggregate_name == "median")) {
        floor_ = ns;
        const auto slash = name.find('/', floor_at);
        const auto end = name.find('_', slash);  // the aggregate's suffix
        floor_name_ = slash == std::string::npos
                          ? "page memset"
                          : name.substr(slash + 1, end - slash - 1) + " page memsets";
      }
      if (floor_ > 0) {
        std::printf("  %-48s %12.0f ns  = %6.2f x %s\n", name.c_str(), ns, ns / floor_,
                    floor_name_.c_str());
      }
    }
    std::fflush(stdout);
  }

 private:
  double floor_ = 0;
  std::string floor_name_;
};

// The console options the library gives its own reporter: colour as
// --benchmark_color says (auto, the default: when the output is a terminal
// that shows colour), tabular counters with --benchmark_counters_tabular.
// Read before benchmark::Initialize, which takes the flags out of argv.
inline benchmark::ConsoleReporter::OutputOptions console_options(int argc, char** argv) {
  // As the library reads a flag's value: false, no, off, 0, f and n in any
  // case are false, anything else true.
  auto truthy = [](std::string_view value) {
    std::string lower(value);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return !(lower == "false" || lower == "no" || lower == "off" || lower == "0" || lower == "f" ||
             lower == "n");
  };
  std::string_view colour = "auto";
  bool tabular = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--benchmark_color=")) colour = arg.substr(arg.find('=') + 1);
    if (arg == "--benchmark_counters_tabular") tabular = true;
    if (arg.starts_with("--benchmark_counters_tabular=")) {
      tabular = truthy(arg.substr(arg.find('=') + 1));
    }
  }
  bool in_colour = truthy(colour);
  if (colour == "auto") {
    const char* term = std::getenv("TERM");
    in_colour = isatty(STDOUT_FILENO) != 0 && term != nullptr && *term != '\0' &&
                std::string_view(term) != "dumb";
  }
  int options = benchmark::ConsoleReporter::OO_None;
  if (in_colour) options |= benchmark::ConsoleReporter::OO_Color;
  if (tabular) options |= benchmark::ConsoleReporter::OO_Tabular;
  return static_cast<benchmark::ConsoleReporter::OutputOptions>(options);
}

// Runs the registered benchmarks with the floor reporter; page_memset must be
// registered first.
inline int run_with_floor(int argc, char** argv) {
  FloorReporter reporter(console_options(argc, argv));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace flackershow::bench
