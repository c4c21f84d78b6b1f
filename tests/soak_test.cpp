// Long runs: two virtual days with random keys, the frame loop's freedom from
// allocation, and a key flood. This binary counts every allocation.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>

#include "app/driver.h"
#include "hosts/common/pc_keys.h"
#include "hosts/headless/headless_host.h"
#include "tests/support/headless_run.h"

namespace {
// Relaxed order is enough for this counter, as no other data is published through it.
std::atomic<std::uint64_t> allocations{0};
}

namespace {
// Returns null on failure, as the nothrow forms must. malloc(0) may return null too, which would
// look like a failure, so an empty request asks for one byte.
void* counted_allocation(std::size_t size) noexcept {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
void* counted_or_throw(std::size_t size) {
  if (void* p = counted_allocation(size)) return p;
  throw std::bad_alloc();
}
}  // namespace

// These replace the global operators for the whole binary, test framework included. Their memory
// comes from malloc, so each delete below has to pass it to free.
void* operator new(std::size_t size) { return counted_or_throw(size); }
void* operator new[](std::size_t size) { return counted_or_throw(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return counted_allocation(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return counted_allocation(size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace flackershow {
namespace {

// Checks the invariants after every frame and counts allocations made
// inside the frame loop once it has run `warm_up` frames.
class Checker : public Watcher {
 public:
  // warm_up must be at least 1 and below frames, since the result is the difference between the
  // counts taken at those two frames.
  Checker(std::uint64_t frames, std::uint64_t warm_up) : frames_(frames), warm_up_(warm_up) {}
  void frame_done(const Machine& machine, const Animation& animation) override {
    const DemoState& d = animation.demo;
    ++frame_;
    // The depth must be a whole number from 0 to 175; the comparison with floor catches fractions.
    if (d.burn_depth < 0 || d.burn_depth > 175 || d.burn_depth != std::floor(d.burn_depth)) fail();
    const float offset = d.frame_sway.sway_offset;
    if (offset != 0 && offset != 1 && offset != 2) fail();
    // A burn step in the frame that restarts the drop leaves it one row above.
    if (d.drop_row < d.burn_depth - 1 || d.drop_row > 206) fail();
    // The smoke moves in even steps: 276 passes, 275 and 278 do not.
    if (d.smoke_rise < 0 || d.smoke_rise > 276 || std::fmod(d.smoke_rise, 2.0f) != 0) fail();
    const int page = machine.screen.drawing_page();
    // Two frames in a row must not draw on the same page. The first frame has none before it to
    // compare with.
    if (frame_ > 1 && page == last_page_) fail();
    last_page_ = page;
    // All three values at their start mark a fresh candle.
    if (d.smoke_rise == 0 && d.burn_depth == 0 && d.drop_row == 1) ++candles;
    if (frame_ == warm_up_) allocations_at_warm_up_ = allocations.load();
    if (frame_ == frames_) {
      allocations_in_loop = allocations.load() - allocations_at_warm_up_;
      throw testing::StopRun{};
    }
  }
  // Starts at the largest value, so a run that ends before its last frame cannot pass for one
  // without allocations.
  std::uint64_t allocations_in_loop = ~0ull;
  std::uint64_t candles = 0;
  std::uint64_t failed_frame = 0;

 private:
  // Keeps the first failure only. Frames count from 1, so 0 means that none failed.
  void fail() {
    if (failed_frame == 0) failed_frame = frame_;
  }
  std::uint64_t frames_, warm_up_, frame_ = 0;
  std::uint64_t allocations_at_warm_up_ = 0;
  int last_page_ = -1;
};

// Returns the virtual ticks that passed. Any end other than the checker's own StopRun fails the
// test.
std::uint64_t run(std::uint32_t start_tick, std::vector<ScriptedKey> keys, Checker& checker) {
  testing::HeadlessRun run(std::move(keys), start_tick);
  EXPECT_EQ(run.run(checker), testing::RunEnd::stopped);
  return run.host.elapsed();
}

double soak_hours() {
  const char* hours = std::getenv("FLACKERSHOW_SOAK_HOURS");
  return hours ? std::atof(hours) : 48.0;
}

TEST(Soak, TwoVirtualDaysWithRandomKeysKeepTheInvariants) {
  // The number of ticks in the period serves as the number of frames; the check of elapsed below
  // then asks for at least one tick per frame on average.
  const auto frames = static_cast<std::uint64_t>(soak_hours() * 3600 * ticks_per_second);
  // A fixed seed gives the same key script on every run, so a failed frame can be reached again.
  std::mt19937_64 random(20261222);
  std::vector<ScriptedKey> keys{{0, KeyPress{' ', 0x39}}};
  std::vector<const PcKey*> pool;
  for (const PcKey& key : pc_keys()) {
    // Esc would end the program before the last frame.
    if (key.name != "esc") pool.push_back(&key);
  }
  std::uniform_int_distribution<std::uint64_t> gap(1, 40000);
  std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
  std::uniform_int_distribution<int> modifier(0, 3);
  // Each gap is at least one tick, so the script is in order of time. It runs 1000 ticks past the
  // frame count.
  for (std::uint64_t tick = gap(random); tick < frames + 1000; tick += gap(random)) {
    if (auto press_of = press(*pool[pick(random)], static_cast<Modifier>(modifier(random)))) {
      // A key with a modifier can also give character 27, the one Esc types, so the name check
      // above is not enough.
      if (press_of->character != 27) keys.push_back({tick, *press_of});
    }
  }
  Checker checker(frames, 100);
  // Starts an hour before midnight, so two midnights pass.
  const std::uint64_t elapsed = run(tick_of_day(23 * 3600.0), keys, checker);
  EXPECT_EQ(checker.failed_frame, 0u) << "an invariant broke in frame " << checker.failed_frame;
  EXPECT_EQ(checker.allocations_in_loop, 0u);
  EXPECT_GE(elapsed, frames);
  // A shorter run set through the environment may not get as far as a second candle.
  if (soak_hours() >= 48) {
    EXPECT_GE(checker.candles, 2u);
  }
}

TEST(Soak, AThousandFramesAllocateNothing) {
  // Counting starts after frame 100 and stops at 1100, which leaves the thousand.
  Checker checker(1100, 100);
  run(tick_of_day(12 * 3600.0), {{0, KeyPress{' ', 0x39}}, {500, KeyPress{'a', 0x1E}}}, checker);
  EXPECT_EQ(checker.allocations_in_loop, 0u);
}

TEST(Soak, KeyFloodKeepsTheNewestKeysInOrderWithoutGrowth) {
  std::vector<ScriptedKey> flood;
  for (int i = 0; i < 10000; ++i) {
    // All keys arrive at tick 5, and the letter follows from the index, so a survivor can be told
    // by its place in the flood.
    flood.push_back({5, KeyPress{static_cast<std::uint8_t>('a' + i % 26), 0}});
  }
  HeadlessHost host(0, std::move(flood));
  auto machine = std::make_unique<Machine>(host);
  machine->console.start_program();
  // This second takes the clock past tick 5, so the flood has met the queue before anything is
  // polled.
  machine->console.pause_seconds(1);
  const std::uint64_t before = allocations.load();
  EXPECT_EQ(machine->console.queued_keys(), key_queue_capacity);
  // The oldest keys are the ones dropped. The last one left is number 9999: 9999 % 26 is 15, a
  // 'p'.
  for (std::size_t i = 10000 - key_queue_capacity; i < 10000; ++i) {
    KeyText key = machine->console.poll_key();
    ASSERT_EQ(key, (KeyText{1, {static_cast<std::uint8_t>('a' + i % 26), 0}})) << i;
  }
  EXPECT_TRUE(machine->console.poll_key().empty());
  EXPECT_EQ(allocations.load(), before);
}

}  // namespace
}  // namespace flackershow
