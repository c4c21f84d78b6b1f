// SignalHandlers: what install puts in, what it leaves ignored, and that
// restore puts back what was there first.
#include "process/signal_handlers.h"

#include <gtest/gtest.h>

#include <csignal>

namespace flackershow {
namespace {

void handler_one(int) {}
void handler_two(int) {}

void (*handler_of(int number))(int) {
  struct sigaction now {};
  sigaction(number, nullptr, &now);
  return now.sa_handler;
}

TEST(SignalHandlers, InstallsUnlessIgnoredAndPutsBackWhatWasThereFirst) {
  struct Case {
    const char* what;
    void (*before)(int);
    SignalHandlers::Ignored ignored;
    bool installs;
  };
  const Case cases[] = {
      {"default", SIG_DFL, SignalHandlers::Ignored::keep, true},
      {"ignored, kept so", SIG_IGN, SignalHandlers::Ignored::keep, false},
      {"ignored, replaced", SIG_IGN, SignalHandlers::Ignored::replace, true},
  };
  const sigset_t none = signal_set({});
  for (const Case& c : cases) {
    std::signal(SIGUSR2, c.before);
    {
      SignalHandlers handlers;
      EXPECT_EQ(handlers.install(SIGUSR2, handler_one, 0, none, c.ignored), c.installs) << c.what;
      EXPECT_EQ(handlers.holds(SIGUSR2), c.installs) << c.what;
      EXPECT_EQ(handler_of(SIGUSR2), c.installs ? handler_one : c.before) << c.what;
      // A second install of the same signal still puts back the first state.
      if (c.installs) handlers.install(SIGUSR2, handler_two, 0, none, c.ignored);
    }
    EXPECT_EQ(handler_of(SIGUSR2), c.before) << c.what << ": put back by the destructor";
  }
  std::signal(SIGUSR2, SIG_DFL);
}

TEST(SignalHandlers, TheMaskAndFlagsAreThoseGiven) {
  SignalHandlers handlers;
  ASSERT_TRUE(handlers.install(SIGUSR2, handler_one, SA_RESTART, signal_set({SIGINT, SIGTERM})));
  struct sigaction now {};
  sigaction(SIGUSR2, nullptr, &now);
  EXPECT_TRUE(now.sa_flags & SA_RESTART);
  EXPECT_TRUE(sigismember(&now.sa_mask, SIGINT));
  EXPECT_TRUE(sigismember(&now.sa_mask, SIGTERM));
  EXPECT_FALSE(sigismember(&now.sa_mask, SIGHUP));
  handlers.restore();
  EXPECT_TRUE(handlers.none());
  EXPECT_EQ(handler_of(SIGUSR2), SIG_DFL);
}

}  // namespace
}  // namespace flackershow
