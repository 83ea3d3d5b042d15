/*
 * Decides which date chunks of one account can be answered from the store instead of being fetched
 * again, and stores new fetches with their differences from the one before. Counting works from
 * the list of fetches without rows; taking starts from that count, then loads the latest fetch of
 * each pending chunk and judges it by the same rule. Looking up and recording share a key of
 * account, family and the chunk's first and last day, so a fetch is found again only under the
 * same day bounds.
 */
#include "record/account_record.h"

#include <map>
#include <tuple>
#include <utility>

#include "harvest/chunk_changes.h"
#include "harvest/output/date_text.h"
#include "platform/local_time.h"
#include "store/bill_change.h"
#include "store/chunk_key.h"
#include "store/record_store.h"

namespace record {

namespace {

store::ChunkKey key_of(const std::string& account, const std::string& family,
                       const harvest::DateChunk& chunk) {
    return {account, family, harvest::day_of(chunk.start), harvest::day_of(chunk.end)};
}

// One chunk of one family, the account being known.
using FamilyDays =
    std::tuple<std::string, std::chrono::year_month_day, std::chrono::year_month_day>;

FamilyDays family_days(const store::ChunkKey& key) {
    return {key.family, key.first_day, key.last_day};
}

}  // namespace

AccountRecord::AccountRecord(std::unique_ptr<store::RecordStore> store, std::string account,
                             harvest::ReuseSettings settings)
    : store_(std::move(store)), account_(std::move(account)), settings_(settings) {}

// Defined here, where RecordStore is complete: the header only forward-declares it, and unique_ptr
// cannot delete an incomplete type.
AccountRecord::~AccountRecord() = default;

// Both instants are turned into local time before the reuse rule sees them, and of the chunk
// itself only the last day counts.
bool AccountRecord::reusable(const harvest::DateChunk& chunk, std::chrono::sys_seconds last_fetch,
                             std::chrono::sys_seconds now) const {
    return harvest::chunk_reused(harvest::day_of(chunk.end),
                                 harvest::LastFetch{platform::local_time(last_fetch), false},
                                 platform::local_time(now), settings_);
}

ReuseCount AccountRecord::count_reusable(const std::vector<std::string>& families,
                                         const std::vector<harvest::DateChunk>& chunks,
                                         std::chrono::sys_seconds now) const {
    // The newest fetch of each of the account's chunks, from the list without rows, which
    // lists a chunk's fetches in the order they were committed.
    std::map<FamilyDays, std::chrono::sys_seconds> newest;
    for (const store::FetchSummary& fetch : store_->list()) {
        if (fetch.chunk.account == account_) {
            // Overwriting leaves the last listed fetch of a chunk, which is the newest; emplace
            // would keep the oldest.
            newest.insert_or_assign(family_days(fetch.chunk), fetch.fetched_at);
        }
    }
    ReuseCount count;
    const auto recent_after = now - std::chrono::hours{settings_.reuse_hours};
    for (const std::string& family : families) {
        for (const harvest::DateChunk& chunk : chunks) {
            // Counts pairs of family and chunk, found or not: 2 families over 3 chunks give 6.
            ++count.chunks;
            const auto found = newest.find(family_days(key_of(account_, family, chunk)));
            if (found != newest.end() && reusable(chunk, found->second, now)) {
                ++count.reused;
                // The bound is strict: with 12 reuse hours and now at 18:00, a fetch at 06:00:00
                // is not recent and one at 06:00:01 is. A fetch stamped later than now, as after a
                // clock change, is not recent either.
                if (found->second > recent_after && found->second <= now) {
                    ++count.recent;
                }
            }
        }
    }
    return count;
}

ReuseCount AccountRecord::take_reusable(harvest::ChunkAnswers& harvest,
                                        std::chrono::sys_seconds now, const ReusedChunk& on_reused,
                                        const DamagedChunk& on_damaged) const {
    ReuseCount count = count_reusable(harvest.families(), harvest.chunks(), now);
    // With nothing to reuse no rows are loaded. The recent count is zero here too, as it only
    // grows inside the reused branch.
    if (count.reused == 0) {
        return count;
    }
    // The first count also covers chunks that are no longer pending and fetches that turn out
    // damaged, so both are counted anew from what is really handed over. The total of chunks
    // stays, and all() compares against it.
    count.reused = 0;
    count.recent = 0;
    const auto recent_after = now - std::chrono::hours{settings_.reuse_hours};
    for (std::size_t f = 0; f < harvest.families().size(); ++f) {
        const std::string& family = harvest.families()[f];
        for (const std::size_t c : harvest.pending(f)) {
            const harvest::DateChunk& chunk = harvest.chunks()[c];
            auto recorded = store_->latest(key_of(account_, family, chunk));
            // The first pass gave only totals, so each loaded fetch is judged again on its own
            // time.
            if (!recorded || !reusable(chunk, recorded->fetched_at, now)) {
                continue;
            }
            // Checked after the reuse rule, so damage is reported only for a fetch that would
            // otherwise have been used.
            if (recorded->answer.rows.size() != recorded->row_count) {
                on_damaged(family, chunk, recorded->answer.rows.size(), recorded->row_count);
                continue;
            }
            ++count.reused;
            if (recorded->fetched_at > recent_after && recorded->fetched_at <= now) {
                ++count.recent;
            }
            // The rows are moved out, so the row check has to come before this.
            harvest.answer({f, c}, std::move(recorded->answer));
            on_reused(family, chunk);
        }
    }
    return count;
}

std::vector<harvest::RunChange> AccountRecord::record_fetch(const std::string& family,
                                                            const harvest::DateChunk& chunk,
                                                            std::chrono::sys_seconds fetched_at,
                                                            const harvest::TableResult& answer) {
    const store::ChunkKey key = key_of(account_, family, chunk);
    // Must be read before record_chunk below; afterwards the latest fetch would be the new one,
    // compared with itself.
    const auto before = store_->latest(key);
    std::vector<harvest::RunChange> changes;
    std::vector<store::BillChange> kept;  // the history, beside the fetch
    // A fetch that lost rows would show them all as new.
    if (before && before->answer.rows.size() == before->row_count) {
        const auto previous_fetch = platform::local_time(before->fetched_at);
        for (harvest::ChunkChange& change :
             harvest::chunk_changes({before->answer.header_row(), before->answer.rows},
                                    {answer.header_row(), answer.rows})) {
            // The store's copy is made first, because the change is moved into the caller's list
            // right after.
            kept.push_back({change.ewb_no, std::string(harvest::change_kind_name(change.kind)),
                            change.column, change.before, change.after});
            changes.push_back({family, std::move(change), previous_fetch});
        }
    }
    // The caller gets the changes only once this has returned; if it throws, none are reported.
    store_->record_chunk(key, fetched_at, answer, kept);
    return changes;
}

}  // namespace record
