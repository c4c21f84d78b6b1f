// The headless host: its virtual clock, its scripted keyboard and its display.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>

#include "hosts/headless/headless_host.h"

namespace flackershow {
namespace {

TEST(TickOfDay, FloorsSecondsTimesTheRateWithinOneDay) {
  EXPECT_EQ(tick_of_day(0), 0u);
  EXPECT_EQ(tick_of_day(12 * 3600.0),
            static_cast<std::uint32_t>(std::floor(43200 * 18.20648193359375)));
  EXPECT_EQ(tick_of_day(12 * 3600.0), 786520u);
  EXPECT_EQ(tick_of_day(1.0), 18u);
  // The product here is about 1573039.86. Rounding to nearest would give 1573040, which is
  // ticks_per_day and so no valid tick of the day.
  EXPECT_EQ(tick_of_day(86399.99), 1573039u);
  EXPECT_EQ(tick_of_day(86400), 0u);  // midnight again
}

TEST(Clock, WrapsAtMidnightAndMovesOneTickAWait) {
  HeadlessHost host(ticks_per_day - 2, {});
  EXPECT_EQ(host.ticks(), 1573038u);
  host.wait_tick(host.ticks());
  EXPECT_EQ(host.ticks(), 1573039u);
  host.wait_tick(host.ticks());
  EXPECT_EQ(host.ticks(), 0u);
  host.wait_tick(host.ticks());
  EXPECT_EQ(host.ticks(), 1u);
  // The elapsed count runs on through midnight, while the tick of the day restarts at 0.
  EXPECT_EQ(host.elapsed(), 3u);

  // A start beyond the day's end is wrapped too, leaving the 5 ticks past midnight.
  HeadlessHost beyond(ticks_per_day + 5, {});
  EXPECT_EQ(beyond.ticks(), 5u);
}

TEST(Clock, StandsStillWhileTheProgramDoesNotWait) {
  HeadlessHost host(100, {{3, {'a', 0x1E}}});
  // Neither reading the clock nor polling for a key moves time, so a loop that does only these
  // never reaches the key at tick 3.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(host.ticks(), 100u);
    host.next_key();
  }
  EXPECT_EQ(host.elapsed(), 0u);
}

TEST(Script, KeysComeWhenTheClockReachesTheirTick) {
  // Same-tick keys in the order given, whatever the order of the ticks.
  HeadlessHost host(0, {{5, {'a', 0x1E}}, {2, {'b', 0x30}}, {5, {'c', 0x2E}}, {0, {27, 1}}});
  EXPECT_EQ(host.keys_left(), 4u);
  EXPECT_EQ(host.next_key(), (KeyPress{27, 1}));
  // An empty result means only that no key is due yet; three are still in the script.
  EXPECT_EQ(host.next_key(), std::nullopt);
  host.wait_tick(host.ticks());
  EXPECT_EQ(host.next_key(), std::nullopt);  // tick 1
  host.wait_tick(host.ticks());
  EXPECT_EQ(host.next_key(), (KeyPress{'b', 0x30}));
  EXPECT_EQ(host.next_key(), std::nullopt);
  // Three waits take the clock from tick 2 to tick 5, where two keys fall due together.
  for (int i = 0; i < 3; ++i) host.wait_tick(host.ticks());
  EXPECT_EQ(host.next_key(), (KeyPress{'a', 0x1E}));
  EXPECT_EQ(host.next_key(), (KeyPress{'c', 0x2E}));
  EXPECT_EQ(host.next_key(), std::nullopt);
  EXPECT_EQ(host.keys_left(), 0u);
}

TEST(Script, WaitKeyMovesTheClockToTheNextKey) {
  // Script ticks count from the host's start, not from midnight: tick 7 from a start at 1573039 is
  // 1573046, which wraps to tick 6 of the day.
  HeadlessHost host(ticks_per_day - 1, {{7, {'x', 0x2D}}, {7, {'y', 0x15}}, {9, {'z', 0x2C}}});
  host.wait_key();
  EXPECT_EQ(host.elapsed(), 7u);
  EXPECT_EQ(host.ticks(), 6u);  // across midnight
  EXPECT_EQ(host.next_key(), (KeyPress{'x', 0x2D}));
  host.wait_key();  // the next key is already due: the clock stays
  EXPECT_EQ(host.elapsed(), 7u);
  EXPECT_EQ(host.next_key(), (KeyPress{'y', 0x15}));
  host.wait_key();
  EXPECT_EQ(host.elapsed(), 9u);
  EXPECT_EQ(host.next_key(), (KeyPress{'z', 0x2C}));
  // With the script used up no key could ever end the wait, so it throws, and the clock stays
  // where it was.
  EXPECT_THROW(host.wait_key(), ScriptExhausted);
  EXPECT_EQ(host.elapsed(), 9u);
}

TEST(Script, KeysTypedWhileTheClockRanPastThemComeInOrder) {
  HeadlessHost host(0, {{1, {'a', 0x1E}}, {2, {'b', 0x30}}, {3, {'c', 0x2E}}});
  // The clock stands at 10, past all three keys. A late poll loses none of them, and each call
  // hands over one.
  for (int i = 0; i < 10; ++i) host.wait_tick(host.ticks());
  EXPECT_EQ(host.next_key(), (KeyPress{'a', 0x1E}));
  EXPECT_EQ(host.next_key(), (KeyPress{'b', 0x30}));
  EXPECT_EQ(host.next_key(), (KeyPress{'c', 0x2E}));
  EXPECT_EQ(host.next_key(), std::nullopt);
}

TEST(Display, ShowsTheLastTextOrPage) {
  HeadlessHost host(0, {});
  EXPECT_EQ(host.shown_text(), nullptr);
  EXPECT_EQ(host.shown_page(), nullptr);
  TextScreen text{};
  auto page = std::make_unique<Page>();
  host.show_text(text);
  // The host gives back the address of the screen it was shown, so that screen must stay alive as
  // long as the pointer is used.
  EXPECT_EQ(host.shown_text(), &text);
  EXPECT_EQ(host.shown_page(), nullptr);
  host.show_page(*page);
  EXPECT_EQ(host.shown_page(), page.get());
  EXPECT_EQ(host.shown_text(), nullptr);
  // Texts and pages share one count.
  EXPECT_EQ(host.presentations(), 2u);
  EXPECT_FALSE(host.restored());
  host.restore();
  EXPECT_TRUE(host.restored());
}

}  // namespace
}  // namespace flackershow
