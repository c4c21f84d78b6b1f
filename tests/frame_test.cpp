// The frame loop over whole candle lives on the headless host: burning,
// waiting for the drop, smoke, the pause and the next candle; keys; midnight.
#include "app/frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "app/driver.h"
#include "app/plotting.h"
#include "app/scene.h"
#include "app/sprites.h"
#include "app/sway.h"
#include "hosts/common/pc_keys.h"
#include "test_support.h"
#include "tests/support/headless_run.h"

namespace flackershow {
namespace {

KeyPress key(std::string_view name) { return *press(*find_pc_key(name)); }
const KeyPress space = key("space"), esc = key("esc");

struct FrameRecord {
  std::uint64_t elapsed;  // virtual ticks since the start, at the key poll
  std::uint32_t tick;
  int drawing_page;
  DemoState demo;
};

// Every frame of the whole program from the title page, with a clock
// starting at `start` seconds after midnight, up to frame `frames` (fewer if
// it ends first).
std::vector<FrameRecord> record_frames(double start, std::vector<ScriptedKey> keys,
                                       std::uint64_t frames) {
  testing::HeadlessRun run(std::move(keys), tick_of_day(start));
  std::vector<FrameRecord> records;
  run.run(frames, [&](const testing::FrameSeen& f) {
    records.push_back({f.polled, f.tick, f.machine.screen.drawing_page(), f.animation.demo});
  });
  return records;
}

// A machine after the set-up, with a candle started: frames run one by one,
// from any state the test sets.
struct Frames : ::testing::Test {
  void set_up(double start, std::vector<ScriptedKey> keys = {}) {
    host = std::make_unique<HeadlessHost>(tick_of_day(start), std::move(keys));
    machine = std::make_unique<Machine>(*host);
    animation = std::make_unique<Animation>();
    machine->console.start_program();
    machine->screen.select_mode(9);
    build_sprite_tables(*machine, *animation);
    draw_scene(*machine, *animation);
    start_candle(*machine, *animation);
  }
  void run_frame() { frame(*machine, *animation, no_watcher()); }
  DemoState& demo() { return animation->demo; }
  const Page& drawn() { return machine->screen.page(machine->screen.drawing_page()); }

  std::unique_ptr<HeadlessHost> host;
  std::unique_ptr<Machine> machine;
  std::unique_ptr<Animation> animation;
};

constexpr double noon = 12 * 3600.0;

TEST(WholeLife, BurnsWaitsSmokesPausesAndStartsAgain) {
  const auto frames = record_frames(noon, {{0, space}}, 17000);
  ASSERT_EQ(frames.size(), 17000u);
  const auto& f = frames;

  // Burning: one pixel per burn step, the steps 91 or 92 ticks apart (5 s,
  // with the single-precision next_burn_time), the first more than 5 s in.
  std::size_t i = 0;
  std::uint64_t last_step = f[0].elapsed;
  std::vector<std::uint64_t> intervals;
  for (; f[i].demo.burn_depth < 175; ++i) {
    ASSERT_EQ(f[i].demo.smoke_rise, 0);
    if (i > 0 && f[i].demo.burn_depth != f[i - 1].demo.burn_depth) {
      ASSERT_EQ(f[i].demo.burn_depth, f[i - 1].demo.burn_depth + 1);
      intervals.push_back(f[i].elapsed - last_step);
      last_step = f[i].elapsed;
    }
  }
  ASSERT_EQ(intervals.size(), 174u);
  for (auto n : intervals) ASSERT_TRUE(n == 91 || n == 92) << n;

  // Waiting for the drop: flame frames until drop_row is 175.
  std::size_t waiting = 0;
  for (; f[i].demo.smoke_rise == 0; ++i, ++waiting) {
    ASSERT_EQ(f[i].demo.burn_depth, 175);
  }
  EXPECT_LE(waiting, 32u);

  // Smoke: 138 frames of smoke_rise 2, 4, ..., 276, burn_depth and drop_row
  // both 175; the last one pauses 18 ticks before the next candle.
  for (int s = 1; s < 138; ++s, ++i) {
    ASSERT_EQ(f[i].demo.burn_depth, 175);
    ASSERT_EQ(f[i].demo.drop_row, 175);
    ASSERT_EQ(f[i].demo.smoke_rise, 2 * s);
  }
  ++i;
  const FrameRecord& last_smoke = f[i - 1];
  EXPECT_EQ(last_smoke.demo.smoke_rise, 0);  // start_candle has run
  EXPECT_EQ(last_smoke.demo.burn_interval, 5);
  EXPECT_EQ(f[i].elapsed - last_smoke.elapsed, 19u);

  // The new candle: full height, its drop from the top, its sway afresh.
  EXPECT_EQ(f[i].demo.burn_depth, 0);
  EXPECT_EQ(f[i].demo.drop_row, 1);
  EXPECT_EQ(f[i].demo.frame_sway.sway_offset, 1);

  // The pages alternate in every frame, across the burn-out too.
  for (std::size_t k = 1; k < f.size(); ++k) {
    ASSERT_NE(f[k].drawing_page, f[k - 1].drawing_page) << "frame " << k + 1;
    ASSERT_EQ(f[k].elapsed - f[k - 1].elapsed, &f[k] == &f[i] ? 19u : 1u);
  }
}

TEST(WholeLife, KeysTypedAheadAreDroppedUntilTheSpace) {
  const auto frames = record_frames(
      noon, {{0, key("a")}, {0, key("f1")}, {0, esc}, {0, key("up")}, {0, space}, {0, key("b")}},
      3);
  ASSERT_EQ(frames.size(), 3u);
  // The key after the space waits for the first frame.
  EXPECT_EQ(frames[0].demo.key_text, (KeyText{1, {'b', 0}}));
  EXPECT_EQ(frames[0].demo.burn_depth, 1);
  EXPECT_TRUE(frames[1].demo.key_text.empty());
}

TEST(WholeLife, TitlePageWaitsWithoutTimeout) {
  const auto frames = record_frames(noon, {{500, key("x")}, {2000, space}}, 1);
  ASSERT_EQ(frames.size(), 1u);
  // Frame 1 polls one tick after the space.
  EXPECT_EQ(frames[0].elapsed, 2001u);
}

TEST_F(Frames, FirstFrameDrawsOnPageZeroWhileTheBlankPageOneIsShown) {
  set_up(noon);
  run_frame();
  EXPECT_EQ(machine->screen.drawing_page(), 0);
  EXPECT_EQ(host->shown_page(), &machine->screen.page(1));
  EXPECT_EQ(testing::changes(Page{}, machine->screen.page(1)).count, 0);
  // Page 0 now holds the frame: the flame's tip at (318, 44) over black.
  EXPECT_EQ(drawn()[44 * page_width + 319], 14);
}

TEST_F(Frames, DropShowsOnlyBelowTheRimRowsAndStepsRightAtTheHolder) {
  set_up(noon);
  for (int i = 0; i < 3; ++i) run_frame();  // the third frame draws drop_row 2
  // Drop rows 4-6 at y 70-72: over the rim (same colour) and the red band;
  // row 3 would be y 69 and stays undrawn.
  EXPECT_EQ(testing::picture(drawn(), 324, 69, 328, 72),
            (std::vector<std::string>{"....C", "CCCCC", "CCCCC", "4CCC4"}));
  // Straddling y 248/249: rows from 249 on one pixel to the right.
  demo().drop_row = 183;  // rows at y 247..253
  run_frame();
  EXPECT_EQ(testing::picture(drawn(), 324, 247, 329, 250),
            (std::vector<std::string>{"4CCC44", "CC4CC4", "4CCC4C", "8CCC4C"}));
  // At drop_row 205 only the top row shows, at y 269, on the collar; the
  // plate's edge below stays brown.
  demo().drop_row = 205;
  run_frame();
  EXPECT_EQ(testing::picture(drawn(), 325, 268, 329, 270),
            (std::vector<std::string>{"88877", "8CCC7", "66666"}));
}

TEST_F(Frames, KeyMakesABurnStepAtOnceAndTheFastRateLastsUntilTheNextCandle) {
  set_up(noon, {{3, key("a")}});
  for (int i = 0; i < 3; ++i) run_frame();
  EXPECT_EQ(demo().burn_depth, 1);
  EXPECT_EQ(demo().burn_interval, 0.5f);
  // Further steps every 0.5 s: 10 ticks.
  std::vector<std::uint64_t> steps;
  for (int i = 0; i < 60; ++i) {
    float before = demo().burn_depth;
    run_frame();
    if (demo().burn_depth != before) steps.push_back(host->elapsed());
  }
  ASSERT_GE(steps.size(), 5u);
  for (std::size_t k = 1; k < steps.size(); ++k) EXPECT_EQ(steps[k] - steps[k - 1], 10u);
  start_candle(*machine, *animation);
  EXPECT_EQ(demo().burn_interval, 5);
}

TEST_F(Frames, WaitingForTheDropFromBelowAndFromAbove) {
  struct Case {
    float drop_row;
    int flame_frames;  // before the first smoke frame
  };
  for (Case c : {Case{100, 75}, Case{180, 27}}) {
    set_up(noon, {{2, key("a")}});
    demo().burn_depth = 175;
    demo().drop_row = c.drop_row;
    int flames = 0;
    while (demo().smoke_rise == 0) {
      run_frame();
      ASSERT_EQ(demo().burn_depth, 175) << "no burn step while waiting, keys included";
      if (demo().smoke_rise == 0) ++flames;
      ASSERT_LT(flames, 300);
    }
    EXPECT_EQ(flames, c.flame_frames) << "from drop_row " << c.drop_row;
  }
}

TEST_F(Frames, SmokeRisesNeverLowerThan241AndLeavesTheScreen) {
  set_up(noon);
  demo().burn_depth = 175;
  demo().drop_row = 175;
  const auto top_rows = [&] { return testing::picture(drawn(), 303, 242, 335, 248); };
  int frames = 0;
  std::vector<std::string> expected_top;
  while (true) {
    run_frame();
    ++frames;
    if (frames == 1) {
      expected_top = top_rows();
      // One pixel, at y 241, above the candle's top.
      int smoke = 0;
      for (int y = 0; y < 242; ++y)
        smoke += drawn()[y * page_width + 318] == 7 || drawn()[y * page_width + 319] == 7 ||
                 drawn()[y * page_width + 320] == 7;
      EXPECT_EQ(smoke, 1);
    }
    ASSERT_EQ(top_rows(), expected_top) << "smoke frame " << frames;
    if (demo().smoke_rise == 0) break;
    ASSERT_LT(frames, 200);
  }
  EXPECT_EQ(frames, 138);
  EXPECT_EQ(demo().burn_depth, 0);
}

TEST_F(Frames, EscEndsTheRunInEveryState) {
  struct Case {
    const char* state;
    float burn_depth, drop_row, smoke_rise;
  };
  for (Case c :
       {Case{"burning", 10, 40, 0}, Case{"waiting", 175, 100, 0}, Case{"smoke", 175, 175, 50}}) {
    set_up(noon, {{3, esc}});
    demo().burn_depth = c.burn_depth;
    demo().drop_row = c.drop_row;
    demo().smoke_rise = c.smoke_rise;
    run_frame();
    run_frame();
    try {
      run_frame();
      ADD_FAILURE() << c.state << ": Esc did not end the run";
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.status, 0);
      EXPECT_EQ(demo().key_text, (KeyText{1, {27, 0}}));
      EXPECT_EQ(testing::changes(Page{}, drawn()).count, 0) << c.state << ": page cleared";
      EXPECT_NE(host->shown_text(), nullptr) << "back on the text screen";
    }
  }
}

TEST_F(Frames, KeysDuringThePauseWaitAndEscIsReadAfterIt) {
  set_up(noon);
  demo().burn_depth = 175;
  demo().drop_row = 175;
  demo().smoke_rise = 274;
  // The last smoke frame polls at elapsed 1 and pauses 18 ticks.
  *host = HeadlessHost(host->ticks(), {{5, key("a")}, {9, esc}});
  run_frame();
  EXPECT_EQ(host->elapsed(), 19u);
  EXPECT_EQ(machine->console.queued_keys(), 2u);
  run_frame();  // the new candle's first frame reads the "a"
  EXPECT_EQ(demo().key_text, (KeyText{1, {'a', 0}}));
  EXPECT_THROW(run_frame(), ProgramEnd);
}

// A run across midnight: the burn clock goes on at its rate.
std::vector<std::uint64_t> burn_steps(const std::vector<FrameRecord>& frames) {
  std::vector<std::uint64_t> steps;
  for (std::size_t k = 1; k < frames.size(); ++k) {
    if (frames[k].demo.burn_depth != frames[k - 1].demo.burn_depth) {
      steps.push_back(frames[k].elapsed);
    }
  }
  return steps;
}

TEST(Midnight, BurnStepsGoOnAtTheSlowRate) {
  const auto frames = record_frames(23 * 3600 + 59 * 60 + 50.0, {{0, space}}, 1200);
  ASSERT_EQ(frames.size(), 1200u);
  const auto& f = frames;
  ASSERT_LT(f.back().tick, f.front().tick) << "the run crosses midnight";
  auto steps = burn_steps(f);
  ASSERT_GE(steps.size(), 12u);
  for (std::size_t k = 1; k < steps.size(); ++k) {
    EXPECT_TRUE(steps[k] - steps[k - 1] == 91 || steps[k] - steps[k - 1] == 92)
        << "step " << k << ": " << steps[k] - steps[k - 1];
  }
}

TEST(Midnight, BurnStepsGoOnAtTheFastRate) {
  const auto frames = record_frames(23 * 3600 + 59 * 60 + 50.0, {{0, space}, {2, key("a")}}, 400);
  ASSERT_EQ(frames.size(), 400u);
  auto steps = burn_steps(frames);
  ASSERT_GE(steps.size(), 35u);
  for (std::size_t k = 1; k < steps.size(); ++k) {
    EXPECT_TRUE(steps[k] - steps[k - 1] == 9 || steps[k] - steps[k - 1] == 10)
        << "step " << k << ": " << steps[k] - steps[k - 1];
  }
}

TEST_F(Frames, WaitingAtTheBottomMakesNoStepAcrossMidnight) {
  set_up(23 * 3600 + 59 * 60 + 58.0);
  demo().burn_depth = 175;
  demo().drop_row = 0;
  for (int i = 0; i < 150; ++i) {
    run_frame();
    ASSERT_EQ(demo().burn_depth, 175);
  }
  EXPECT_LT(host->ticks(), 200u) << "midnight has passed";
}

// The flame and the drop as plot draws them pixel by pixel, the frame's
// steps without its whole rows: what draw_flame and draw_drop must match.
void flame_by_pixels(Machine& machine, Animation& animation) {
  DemoState& demo = animation.demo;
  for (int v = 0; v < flame_rows; ++v) {
    const float y = v + 44 + demo.burn_depth;
    for (int u = 0; u < flame_columns; ++u) {
      machine.screen.plot(u + 311 + demo.row_sway.sway_offset, y,
                          animation.flame_cells[v * flame_columns + u]);
    }
    sway_advance(demo.row_sway);
  }
}

void drop_by_pixels(Machine& machine, Animation& animation) {
  DemoState& demo = animation.demo;
  demo.drop_shift = 0;
  for (int v = 0; v < drop_rows; ++v) {
    const float y = v + 64 + demo.drop_row;
    if (y > 248) demo.drop_shift = 1;
    for (int u = 0; u < drop_columns; ++u) {
      const float cell = animation.drop_cells[v * drop_columns + u];
      if (cell != 0 && y > demo.burn_depth + 69 && y < 270) {
        machine.screen.plot(u + 324 + demo.drop_shift, y, cell);
      }
    }
  }
}

TEST(Plotting, FlameAndDropMatchTheirPixelsOneByOneInAnyState) {
  struct Case {
    const char* name;
    float burn_depth, drop_row;
    SwayState sway;
  };
  const float nan = std::nanf("");
  const Case cases[] = {
      {"full height", 0, 0, {1, 1, 0, 0}},
      {"burnt down, drop at the holder", 175, 180, {2, 0, -1, 2}},
      {"drop over the rim", 100, 103, {0, 1, 0, 0}},
      {"half-pixel sway", 10, 10, {0.5f, 0.5f, 0, 0}},
      {"quarter-pixel burn depth", 10.25f, 20.75f, {1, 1, 0, 0}},
      {"burn depth beyond the screen", 400, 400, {1, -1, 0, 0}},
      {"flame y overflows", 32700, 32700, {1, 1, 0, 0}},
      {"sway overflows in the row", 0, 0, {32450, 1, 0, 0}},
      {"sway far out", 0, 0, {1e9f, 1, 0, 0}},
      {"sway not a number", 0, 0, {nan, 1, 0, 0}},
      {"burn depth not a number", nan, 0, {1, 1, 0, 0}},
      {"negative", -300, -250, {-7, -1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    struct Run {
      explicit Run(const Case& c) : host(0, {}), machine(std::make_unique<Machine>(host)) {
        machine->console.start_program();
        machine->screen.select_mode(9);
        build_sprite_tables(*machine, *animation);
        draw_scene(*machine, *animation);
        animation->demo.burn_depth = c.burn_depth;
        animation->demo.drop_row = c.drop_row;
        animation->demo.row_sway = c.sway;
      }
      HeadlessHost host;
      std::unique_ptr<Machine> machine;
      std::unique_ptr<Animation> animation = std::make_unique<Animation>();
    };
    Run rows(c), pixels(c);
    const auto row_error = testing::run_error([&] {
      draw_flame(*rows.machine, *rows.animation);
      draw_drop(*rows.machine, *rows.animation);
    });
    const auto pixel_error = testing::run_error([&] {
      flame_by_pixels(*pixels.machine, *pixels.animation);
      drop_by_pixels(*pixels.machine, *pixels.animation);
    });
    ASSERT_EQ(row_error.has_value(), pixel_error.has_value());
    if (row_error) {
      EXPECT_EQ(row_error->code, pixel_error->code);
      EXPECT_EQ(row_error->position, pixel_error->position);
    }
    EXPECT_EQ(rows.machine->state.operations, pixels.machine->state.operations);
    EXPECT_TRUE(rows.machine->state.pages[0] == pixels.machine->state.pages[0]);
    const DemoState &a = rows.animation->demo, &b = pixels.animation->demo;
    EXPECT_TRUE(std::memcmp(&a.row_sway, &b.row_sway, sizeof a.row_sway) == 0);
    EXPECT_TRUE(std::memcmp(&a.drop_shift, &b.drop_shift, sizeof a.drop_shift) == 0);
  }
}

}  // namespace
}  // namespace flackershow
