// The signals that end a run are caught into a pipe while the catcher lives.
#include <gtest/gtest.h>
#include <poll.h>

#include <csignal>
#include <future>
#include <vector>

#include "platform/termination_signals.h"

namespace {

int earlier_calls = 0;
void earlier_handler(int) {
    ++earlier_calls;
}

TEST(TerminationSignals, EachSignalReachesThePipeAndTheEarlierHandlersComeBack) {
    for (const int caught : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(platform::signal_name(caught));
        struct sigaction before = {};
        before.sa_handler = &earlier_handler;
        sigemptyset(&before.sa_mask);
        ASSERT_EQ(::sigaction(caught, &before, nullptr), 0);
        earlier_calls = 0;
        {
            platform::TerminationSignals signals;
            pollfd waiting{signals.fd(), POLLIN, 0};
            EXPECT_EQ(::poll(&waiting, 1, 0), 0);  // nothing yet
            ASSERT_EQ(std::raise(caught), 0);
            ASSERT_EQ(std::raise(caught), 0);
            EXPECT_EQ(::poll(&waiting, 1, 1000), 1);
            EXPECT_EQ(signals.take(), (std::vector<int>{caught, caught}));
            EXPECT_TRUE(signals.take().empty());
            EXPECT_EQ(earlier_calls, 0);
        }
        ASSERT_EQ(std::raise(caught), 0);
        EXPECT_EQ(earlier_calls, 1);
        std::signal(caught, SIG_DFL);
    }
}

// A thread that waits for the signal gets each one in turn, raised from elsewhere.
TEST(TerminationSignals, WaitReturnsEachSignalInTurn) {
    platform::TerminationSignals signals;
    auto waited = std::async(std::launch::async, [&signals] {
        return std::vector<int>{signals.wait(), signals.wait()};
    });
    ASSERT_EQ(std::raise(SIGHUP), 0);
    ASSERT_EQ(std::raise(SIGTERM), 0);
    EXPECT_EQ(waited.get(), (std::vector<int>{SIGHUP, SIGTERM}));
}

}  // namespace
