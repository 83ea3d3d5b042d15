/*
 * Tests poll_until, which repeats a check until it succeeds or a limit passes, and
 * RequestTimeLimit, which caps the time a request may take within a scope. FakeTime supplies a
 * clock that advances when something sleeps on it, so waits of seconds finish at once and the
 * number of checks is exact. RequestTimeLimit is measured in real time, so its tests compare
 * against ranges. The checks are lambdas that count their calls and then succeed, fail or throw.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "webdriver/errors.h"
#include "webdriver/request_time_limit.h"
#include "webdriver/wait.h"

namespace webdriver {
namespace {

using std::chrono::milliseconds;

// A clock that moves only when the wait sleeps.
class FakeTime {
  public:
    // Both functions hold a pointer to this object, so it must outlive the clock and must not be
    // moved. Copies of the clock share the same time.
    platform::Clock clock() {
        platform::Clock clock;
        clock.now = [this] { return now_; };
        clock.sleep = [this](milliseconds pause) {
            // Recorded before time moves on, so a test can check the number and the length of the
            // pauses.
            sleeps.push_back(pause);
            now_ += pause;
        };
        return clock;
    }
    milliseconds elapsed() const { return std::chrono::duration_cast<milliseconds>(now_ - start_); }
    std::vector<milliseconds> sleeps;

  private:
    std::chrono::steady_clock::time_point start_ =
        std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    // Starts from start_, which must stay declared above it: members are initialised in order of
    // declaration.
    std::chrono::steady_clock::time_point now_ = start_;
};

TEST(PollUntil, ChecksAtOnceAndThenEveryPollInterval) {
    struct Row {
        int succeeds_on;  // 1-based attempt
        int sleeps;
    };
    // The first check needs no sleep, so success on attempt n takes n - 1 sleeps. Attempt 11 falls
    // at 10 x 500 = 5000 ms, exactly on the limit, and still counts.
    for (const Row row : {Row{1, 0}, Row{2, 1}, Row{4, 3}, Row{11, 10}}) {
        FakeTime time;
        int attempts = 0;
        poll_until([&] { return ++attempts == row.succeeds_on; }, milliseconds(5000),
                   milliseconds(500), time.clock(), "the thing");
        EXPECT_EQ(attempts, row.succeeds_on);
        EXPECT_EQ(time.sleeps, std::vector<milliseconds>(row.sleeps, milliseconds(500)));
    }
}

TEST(PollUntil, TimesOutAtTheLimitNamingWhatItWaitedFor) {
    FakeTime time;
    int attempts = 0;
    try {
        // The counter is never negative, so the check fails each time while still counting its
        // calls.
        poll_until([&] { return ++attempts < 0; }, milliseconds(5000), milliseconds(500),
                   time.clock(), "the login button");
        FAIL() << "no timeout";
    } catch (const Timeout& error) {
        EXPECT_EQ(error.code(), "timeout");
        EXPECT_NE(std::string(error.what()).find("5000 ms"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("the login button"), std::string::npos);
    }
    // At 0, 0.5, ..., 5.0 s: the last check falls on the limit itself.
    EXPECT_EQ(attempts, 11);
    EXPECT_EQ(time.elapsed(), milliseconds(5000));
}

TEST(PollUntil, ZeroLimitChecksOnce) {
    FakeTime time;
    int attempts = 0;
    // The limit is already used up at the start, yet one check must run before the timeout, and no
    // sleep may follow it.
    EXPECT_THROW(poll_until([&] { return ++attempts < 0; }, milliseconds(0), milliseconds(500),
                            time.clock(), {}),
                 Timeout);
    EXPECT_EQ(attempts, 1);
    EXPECT_TRUE(time.sleeps.empty());
}

TEST(PollUntil, ElementNotFoundOrStaleCountsAsNotYet) {
    FakeTime time;
    int attempts = 0;
    poll_until(
        [&]() -> bool {
            // The first two calls throw the two errors that mean the element is not usable yet.
            // They must be swallowed like a false result, so the third call ends the wait
            // normally.
            switch (++attempts) {
                case 1:
                    throw NoSuchElement("no such element", "not there");
                case 2:
                    throw StaleElementReference("stale element reference", "gone");
                default:
                    return true;
            }
        },
        milliseconds(5000), milliseconds(500), time.clock(), {});
    EXPECT_EQ(attempts, 3);
}

TEST(PollUntil, TimeoutCarriesTheLastNotYetError) {
    FakeTime time;
    try {
        poll_until([]() -> bool { throw NoSuchElement("no such element", "Unable to locate"); },
                   milliseconds(1000), milliseconds(500), time.clock(), "x");
        FAIL() << "no timeout";
    } catch (const Timeout& error) {
        // Without the last error in the message, a timeout would hide why the check kept failing.
        EXPECT_NE(std::string(error.what()).find("Unable to locate"), std::string::npos);
    }
}

TEST(PollUntil, OtherErrorsEndTheWaitAtOnce) {
    FakeTime time;
    int attempts = 0;
    // A transport failure is not a sign of an element still to come, so it must reach the caller
    // unchanged after a single attempt and not be turned into a Timeout.
    EXPECT_THROW(poll_until(
                     [&]() -> bool {
                         ++attempts;
                         throw TransportError("transport", "Connection refused");
                     },
                     milliseconds(5000), milliseconds(500), time.clock(), {}),
                 TransportError);
    EXPECT_EQ(attempts, 1);
    // Exceptions from outside the webdriver error classes pass through in the same way.
    EXPECT_THROW(poll_until([]() -> bool { throw std::runtime_error("x"); }, milliseconds(5000),
                            milliseconds(500), time.clock(), {}),
                 std::runtime_error);
}

TEST(PollUntil, SlowChecksUseUpTheLimit) {
    // Each check itself costs 2 s of the 5 s limit.
    FakeTime time;
    platform::Clock clock = time.clock();
    int attempts = 0;
    EXPECT_THROW(poll_until(
                     [&] {
                         ++attempts;
                         // Moves the shared time forward inside the check. The first look runs
                         // from 0 to 2 s, a 0.5 s pause follows, the second runs from 2.5 to 4.5
                         // s, and after another pause the third starts at 5 s, on the limit.
                         clock.sleep(milliseconds(2000));
                         return false;
                     },
                     milliseconds(5000), milliseconds(500), clock, {}),
                 Timeout);
    EXPECT_EQ(attempts, 3);  // at 0, 2.5 and 5 s
}

TEST(PollUntil, EachLookGetsTheTimeLeftUntilTheLimit) {
    // Looks at 0, 2.5 and 5 s of a 5 s wait; the last still gets the shortest look, 1 s.
    FakeTime time;
    platform::Clock clock = time.clock();
    std::vector<std::optional<milliseconds>> given;
    EXPECT_THROW(poll_until(
                     [&] {
                         // Read inside the check, because the limit is in force only while
                         // poll_until is calling it.
                         given.push_back(RequestTimeLimit::left());
                         clock.sleep(milliseconds(2000));
                         return false;
                     },
                     milliseconds(5000), milliseconds(500), clock, {}),
                 Timeout);
    // Must be an assertion that stops the test, since the loop below uses the same index for
    // expected, which has three entries.
    ASSERT_EQ(given.size(), 3u);
    // Real time passes between setting a limit and reading it: allow a generous second.
    const std::vector<milliseconds> expected = {milliseconds(5000), milliseconds(2500),
                                                milliseconds(1000)};
    for (std::size_t i = 0; i < given.size(); ++i) {
        ASSERT_TRUE(given[i].has_value()) << "look " << i;
        EXPECT_LE(*given[i], expected[i]) << "look " << i;
        // Gives each look a range one second wide: the second must get more than 1500 ms and at
        // most 2500 ms.
        EXPECT_GT(*given[i], expected[i] - milliseconds(1000)) << "look " << i;
    }
    EXPECT_FALSE(RequestTimeLimit::left().has_value()) << "the limit outlived the wait";
}

TEST(PollUntil, LookCutAtTheLimitEndsTheWait) {
    FakeTime time;
    int attempts = 0;
    try {
        poll_until(
            [&]() -> bool {
                ++attempts;
                // Simulates a request that ran into the time limit of its look. The fake clock has
                // not moved, so the wait must end because of the exception type and not because
                // the limit is reached on the clock.
                throw RequestTimedOut("transport", "GET /url: no answer");
            },
            milliseconds(5000), milliseconds(500), time.clock(), "the page");
        FAIL() << "no timeout";
    } catch (const Timeout& error) {
        // The whole text is compared: the limit, what was awaited and the last error, in that
        // order.
        EXPECT_EQ(std::string(error.what()),
                  "timed out after 5000 ms waiting for the page; last error: GET /url: no answer");
    }
    EXPECT_EQ(attempts, 1);
}

TEST(RequestTimeLimit, InnerLimitCannotOutlastTheOuterOne) {
    {
        const RequestTimeLimit outer(milliseconds(2000));
        {
            const RequestTimeLimit inner(milliseconds(60000));
            ASSERT_TRUE(RequestTimeLimit::left().has_value());
            // The inner 60000 ms is cut to what remains of the outer 2000 ms.
            EXPECT_LE(*RequestTimeLimit::left(), milliseconds(2000));
        }
        {
            const RequestTimeLimit inner(milliseconds(500));
            // A shorter inner limit does apply, for as long as its scope lasts.
            EXPECT_LE(*RequestTimeLimit::left(), milliseconds(500));
        }
        // Leaving the inner scope must bring the outer limit back, so more than 500 ms are left
        // again.
        EXPECT_GT(*RequestTimeLimit::left(), milliseconds(500));
    }
    // With the outer object gone as well, there is no limit and left answers empty.
    EXPECT_FALSE(RequestTimeLimit::left().has_value());
}

}  // namespace
}  // namespace webdriver
