// The sway motion's sequence of states.
#include "app/sway.h"

#include <gtest/gtest.h>

namespace flackershow {
namespace {

SwayState fresh() { return SwayState{0, 1, 0, 0}; }

// One whole period and the advance after it: the thirteenth state differs from the first only in
// its saved step, -1 instead of 0.
TEST(Sway, FirstThirteenAdvances) {
  // offset, step, saved step, hold after each advance.
  const SwayState expected[] = {
      {1, 1, 0, 0},  {2, 0, 1, 1},  {2, 0, 1, 2},  {2, 0, 1, 3},  {2, 0, 1, 4},
      {2, -1, 1, 0}, {1, -1, 1, 0}, {0, 0, -1, 1}, {0, 0, -1, 2}, {0, 0, -1, 3},
      {0, 0, -1, 4}, {0, 1, -1, 0}, {1, 1, -1, 0},
  };
  SwayState sway = fresh();
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    sway_advance(sway);
    EXPECT_EQ(sway, expected[i]) << "advance " << i + 1;
  }
}

// Fifty periods, so that a drift too slow to show in one round is caught.
TEST(Sway, OffsetsRepeatWithPeriodTwelve) {
  const float period[] = {1, 2, 2, 2, 2, 2, 1, 0, 0, 0, 0, 0};
  SwayState sway = fresh();
  for (int i = 0; i < 12 * 50; ++i) {
    sway_advance(sway);
    ASSERT_EQ(sway.sway_offset, period[i % 12]) << "advance " << i + 1;
  }
}

// The saved step is replaced when the offset reaches 2, before the hold ends and needs it, so its
// starting value must not affect the offsets.
TEST(Sway, RestartBeginsTheSequenceAgainWhateverTheSavedStep) {
  for (float saved : {-1.0f, 0.0f, 1.0f}) {
    SwayState sway{0, 1, saved, 0};
    float offsets[6];
    for (float& o : offsets) {
      sway_advance(sway);
      o = sway.sway_offset;
    }
    EXPECT_EQ(std::vector<float>(std::begin(offsets), std::end(offsets)),
              (std::vector<float>{1, 2, 2, 2, 2, 2}));
  }
}

}  // namespace
}  // namespace flackershow
