/*
 * Runs one table of cases through chunk_reused for a chunk whose last day is fixed, varying the
 * last fetch, the moment taken as now and the settings. A chunk is reused if its fetch came late
 * enough after that day to be settled, or is recent enough as seen from now. A failed fetch,
 * FETCH_ALL or a fetch later than now rules both out. Each limit is tested from both sides, one
 * second apart, with now passed in as a plain value, so no case depends on the clock.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "harvest/reuse_rule.h"

namespace harvest {
namespace {

using namespace std::chrono_literals;
using std::chrono::local_days;
using std::chrono::local_seconds;

constexpr std::chrono::year_month_day kLastDay = 2025y / std::chrono::March / 31;

// Without a time this is midnight at the start of the day, which is the instant the settled limits
// fall on.
local_seconds at(std::chrono::year_month_day day, std::chrono::seconds time = 0s) {
    return local_days{day} + time;
}

struct ReuseCase {
    const char* name;
    std::optional<LastFetch> last_fetch;
    local_seconds now;
    ReuseSettings settings;
    bool reused;
};

// Months after every fetch paired with it, so recency cannot be what makes a case here reused.
const local_seconds kLater = at(2025y / std::chrono::June / 1, 10h);
// Soon after the last day, so that no fetch before it is settled: recency alone decides.
const local_seconds kSoon = at(2025y / std::chrono::April / 5, 10h);
// The cases pin these defaults to 15 days and 12 hours.
const ReuseSettings kDefaults;
const ReuseSettings kFetchAll{15, 12, true};

// The last day ends at 1 April 00:00, so 15 whole days are over at 16 April 00:00, the first
// settled instant; a limit of 1 gives 2 April and 400 gives the last day plus 401. Recency is
// strict: a fetch exactly 12 hours old no longer counts.
const ReuseCase kCases[] = {
    {"never fetched", std::nullopt, kLater, kDefaults, false},
    {"settled: 15 whole days after the last day ended",
     LastFetch{at(2025y / std::chrono::April / 16)}, kLater, kDefaults, true},
    {"one second short of settled", LastFetch{at(2025y / std::chrono::April / 16) - 1s}, kLater,
     kDefaults, false},
    {"fetched on the last day itself", LastFetch{at(kLastDay, 23h)}, kLater, kDefaults, false},
    {"settled after 1 day: from the second midnight",
     LastFetch{at(2025y / std::chrono::April / 2)},
     kLater,
     {1, 12, false},
     true},
    {"short of settled after 1 day",
     LastFetch{at(2025y / std::chrono::April / 2) - 1s},
     kLater,
     {1, 12, false},
     false},
    {"settled after 400 days",
     LastFetch{local_seconds{local_days{kLastDay} + std::chrono::days{401}}},
     at(2027y / std::chrono::January / 1),
     {400, 12, false},
     true},
    {"short of settled after 400 days",
     LastFetch{local_seconds{local_days{kLastDay} + std::chrono::days{401}} - 1s},
     at(2027y / std::chrono::January / 1),
     {400, 0, false},
     false},
    {"recent: just under 12 hours ago", LastFetch{kSoon - 12h + 1s}, kSoon, kDefaults, true},
    {"no longer recent: 12 hours ago", LastFetch{kSoon - 12h}, kSoon, kDefaults, false},
    {"recent: just under 168 hours ago",
     LastFetch{kSoon - 168h + 1s},
     kSoon,
     {400, 168, false},
     true},
    {"no longer recent: 168 hours ago", LastFetch{kSoon - 168h}, kSoon, {400, 168, false}, false},
    {"0 hours turns recency off", LastFetch{kSoon - 1s}, kSoon, {400, 0, false}, false},
    {"0 hours, fetched this very second", LastFetch{kSoon}, kSoon, {400, 0, false}, false},
    {"0 hours leaves settled chunks reused",
     LastFetch{at(2025y / std::chrono::May / 1)},
     kLater,
     {15, 0, false},
     true},
    {"a chunk ending today, fetched an hour ago", LastFetch{at(kLastDay, 9h)}, at(kLastDay, 10h),
     kDefaults, true},
    {"FETCH_ALL over a settled chunk", LastFetch{at(2025y / std::chrono::May / 1)}, kLater,
     kFetchAll, false},
    {"FETCH_ALL over a recent chunk", LastFetch{kSoon - 1h}, kSoon, kFetchAll, false},
    {"failed, though settled", LastFetch{at(2025y / std::chrono::May / 1), true}, kLater, kDefaults,
     false},
    {"failed, though recent", LastFetch{kSoon - 1h, true}, kSoon, kDefaults, false},
    {"a fetch after now: the clock went back", LastFetch{kSoon + 1h}, kSoon, kDefaults, false},
    {"a settled fetch after now", LastFetch{at(2025y / std::chrono::April / 20)},
     at(2025y / std::chrono::April / 18), kDefaults, false},
};

TEST(ReuseRule, SettledOrRecentUnlessFailedOrFetchAll) {
    for (const ReuseCase& c : kCases) {
        // The name goes into the message because the line number is the same for every case.
        EXPECT_EQ(chunk_reused(kLastDay, c.last_fetch, c.now, c.settings), c.reused) << c.name;
    }
}

}  // namespace
}  // namespace harvest
