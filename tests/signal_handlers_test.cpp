// SignalHandlers: what install puts in, what it leaves ignored, and that
// restore puts back what was there first; and the end of a process by the
// signal that ended its run.
#include "process/signal_handlers.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace flackershow {
namespace {

// The bodies stay empty because the tests compare only the addresses.
void handler_one(int) {}
void handler_two(int) {}

// With a null new action, sigaction changes nothing and just reports the handler in place.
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
    // Set before the SignalHandlers object exists, so this is the state its destructor has to
    // bring back.
    std::signal(SIGUSR2, c.before);
    {
      SignalHandlers handlers;
      EXPECT_EQ(handlers.install(SIGUSR2, handler_one, 0, none, c.ignored), c.installs) << c.what;
      EXPECT_EQ(handlers.holds(SIGUSR2), c.installs) << c.what;
      // For the ignored signal that is kept so, install returns false and SIG_IGN must still be in
      // place.
      EXPECT_EQ(handler_of(SIGUSR2), c.installs ? handler_one : c.before) << c.what;
      // A second install of the same signal still puts back the first state.
      if (c.installs) handlers.install(SIGUSR2, handler_two, 0, none, c.ignored);
    }
    EXPECT_EQ(handler_of(SIGUSR2), c.before) << c.what << ": put back by the destructor";
  }
  // The last case ends with SIGUSR2 ignored; the next test expects to get back to SIG_DFL.
  std::signal(SIGUSR2, SIG_DFL);
}

TEST(SignalHandlers, TheMaskAndFlagsAreThoseGiven) {
  SignalHandlers handlers;
  // Two signals go into the mask, and SIGHUP, left out, shows that the mask is not simply full.
  ASSERT_TRUE(handlers.install(SIGUSR2, handler_one, SA_RESTART, signal_set({SIGINT, SIGTERM})));
  struct sigaction now {};
  sigaction(SIGUSR2, nullptr, &now);
  EXPECT_TRUE(now.sa_flags & SA_RESTART);
  EXPECT_TRUE(sigismember(&now.sa_mask, SIGINT));
  EXPECT_TRUE(sigismember(&now.sa_mask, SIGTERM));
  EXPECT_FALSE(sigismember(&now.sa_mask, SIGHUP));
  // Called by hand here, where the other test leaves it to the destructor; afterwards no signal is
  // held.
  handlers.restore();
  EXPECT_TRUE(handlers.none());
  EXPECT_EQ(handler_of(SIGUSR2), SIG_DFL);
}

// A run's status of 128 + N ends the process by signal N, even with N caught
// or blocked meanwhile, after what was written is flushed; any other status,
// and a signal whose default does not end a process, is returned.
TEST(EndWithStatus, EndsBySignalOfA128PlusStatusAndReturnsAnyOther) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1}) {
    SCOPED_TRACE(signal);
    EXPECT_EXIT(
        {
          std::signal(signal, handler_one);
          const sigset_t blocked = signal_set({signal});
          sigprocmask(SIG_BLOCK, &blocked, nullptr);
          // Buffered, so that only a flush brings it out.
          static char buffer[256];
          std::setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
          std::fputs("written", stderr);
          end_with_status(128 + signal);
          std::exit(0);
        },
        testing::KilledBySignal(signal), "^written$");
  }
  for (const int status : {0, 1, 2, 5, 128, 128 + SIGCHLD, 128 + SIGWINCH, 128 + SIGTSTP, 300}) {
    EXPECT_EQ(end_with_status(status), status);
  }
}

}  // namespace
}  // namespace flackershow
