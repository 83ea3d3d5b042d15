#pragma once

#include <chrono>
#include <optional>

namespace harvest {

inline constexpr int kFewestSettledAfterDays = 1;
inline constexpr int kMostSettledAfterDays = 400;
inline constexpr int kMostReuseHours = 168;

// When a date chunk is taken from the record rather than fetched.
struct ReuseSettings {
    int settled_after_days = 15;  // SETTLED_AFTER_DAYS
    int reuse_hours = 12;         // REUSE_HOURS; 0 turns reuse of recent fetches off
    bool fetch_all = false;       // FETCH_ALL: every chunk is fetched

    bool operator==(const ReuseSettings&) const = default;
};

// A chunk's last fetch, in local wall-clock time.
struct LastFetch {
    std::chrono::local_seconds at;
    bool failed = false;
};

// The earliest fetch that makes a chunk settled: once settled_after_days whole days have passed
// since its last day ended, i.e. midnight at the start of last_day + 1 + settled_after_days.
// A chunk ending 31/03 is settled after 15 days by a fetch from 16/04 00:00 on: a bill made at
// the last minute of 31/03 has then had its full 15 days.
std::chrono::local_seconds settled_from(std::chrono::year_month_day last_day,
                                        int settled_after_days);

// Whether the chunk is taken from the record: never with fetch_all, without a fetch, or after a
// failed one; otherwise when the last fetch is settled (see settled_from) or less than
// reuse_hours hours before now. A fetch later than now means the clock went back; it is
// trusted for neither, so the chunk is fetched again.
bool chunk_reused(std::chrono::year_month_day last_day, const std::optional<LastFetch>& last_fetch,
                  std::chrono::local_seconds now, const ReuseSettings& settings);

}  // namespace harvest
