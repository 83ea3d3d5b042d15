#include "harvest/reuse_rule.h"

namespace harvest {

std::chrono::local_seconds settled_from(std::chrono::year_month_day last_day,
                                        int settled_after_days) {
    return std::chrono::local_days{last_day} + std::chrono::days{1 + settled_after_days};
}

bool chunk_reused(std::chrono::year_month_day last_day, const std::optional<LastFetch>& last_fetch,
                  std::chrono::local_seconds now, const ReuseSettings& settings) {
    if (settings.fetch_all || !last_fetch || last_fetch->failed || last_fetch->at > now) {
        return false;
    }
    if (last_fetch->at >= settled_from(last_day, settings.settled_after_days)) {
        return true;
    }
    // With 0 hours nothing is recent, as no fetch at or before now is less than 0 hours old.
    return now - last_fetch->at < std::chrono::hours{settings.reuse_hours};
}

}  // namespace harvest
