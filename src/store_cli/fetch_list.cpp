/*
 * Prints the record's fetches as a table with aligned columns. The data passes through three
 * steps: latest_fetches() keeps one fetch per chunk, runs_of() joins neighbouring chunks into
 * runs, and write_fetch_list() turns the runs into text and pads it. The first two compare an item
 * only with the one before it, so they depend on the order in which the record lists its fetches.
 */
#include "store_cli/fetch_list.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "harvest/output/date_text.h"
#include "platform/local_time.h"

namespace store_cli {

namespace {

// One line of the table: first gives the account, the family and the first day, while last_day
// moves on as chunks join.
struct Run {
    store::ChunkKey first;
    std::chrono::year_month_day last_day;
    std::chrono::year_month_day fetch_day;
    std::size_t chunks = 0;
    std::size_t rows = 0;
};

bool same_chunk(const store::ChunkKey& a, const store::ChunkKey& b) {
    return a.account == b.account && a.family == b.family && a.first_day == b.first_day &&
           a.last_day == b.last_day;
}

// Rounds down after the change to local time, so that the day is the one on the local calendar and
// not the UTC one.
std::chrono::year_month_day local_day(std::chrono::sys_seconds time) {
    return std::chrono::year_month_day{
        std::chrono::floor<std::chrono::days>(platform::local_time(time))};
}

// Each chunk's latest fetch; the list comes ordered by chunk, then fetch time.
std::vector<store::FetchSummary> latest_fetches(const store::RecordStore& record) {
    std::vector<store::FetchSummary> latest;
    for (store::FetchSummary& fetch : record.list()) {
        // Fetches of one chunk stand next to each other, oldest first, so each later one
        // overwrites the one kept before.
        if (!latest.empty() && same_chunk(latest.back().chunk, fetch.chunk)) {
            latest.back() = std::move(fetch);
        } else {
            latest.push_back(std::move(fetch));
        }
    }
    return latest;
}

std::vector<Run> runs_of(const std::vector<store::FetchSummary>& fetches) {
    std::vector<Run> runs;
    for (const store::FetchSummary& fetch : fetches) {
        const auto fetch_day = local_day(fetch.fetched_at);
        if (!runs.empty()) {
            Run& run = runs.back();
            // Chunks for days 1-10 and 11-20, both last fetched on the same day, become one run
            // 1-20 of 2 chunks. A gap, another account or family, or another fetch day starts a
            // new run. Adding a day to sys_days carries over the ends of months and years.
            const bool follows = run.first.account == fetch.chunk.account &&
                                 run.first.family == fetch.chunk.family &&
                                 std::chrono::sys_days{run.last_day} + std::chrono::days{1} ==
                                     std::chrono::sys_days{fetch.chunk.first_day} &&
                                 run.fetch_day == fetch_day;
            if (follows) {
                run.last_day = fetch.chunk.last_day;
                ++run.chunks;
                run.rows += fetch.row_count;
                continue;
            }
        }
        runs.push_back({fetch.chunk, fetch.chunk.last_day, fetch_day, 1, fetch.row_count});
    }
    return runs;
}

}  // namespace

void write_fetch_list(const store::RecordStore& record, std::ostream& out) {
    const std::vector<Run> runs = runs_of(latest_fetches(record));
    if (runs.empty()) {
        out << "The record holds no fetches.\n";
        return;
    }
    using Line = std::array<std::string, 7>;
    std::vector<Line> lines = {{"ACCOUNT", "FAMILY", "FROM", "TO", "FETCHED", "CHUNKS", "ROWS"}};
    for (const Run& run : runs) {
        lines.push_back(
            {run.first.account, run.first.family, harvest::format_date_text(run.first.first_day),
             harvest::format_date_text(run.last_day), harvest::format_date_text(run.fetch_day),
             std::to_string(run.chunks), std::to_string(run.rows)});
    }
    // The headings are measured as well, so a column is never narrower than its title: ROWS over
    // 12345 gives a width of 5, over 7 a width of 4.
    std::array<std::size_t, 7> widths{};
    for (const Line& line : lines) {
        for (std::size_t i = 0; i < line.size(); ++i) {
            widths[i] = std::max(widths[i], line[i].size());
        }
    }
    for (const Line& line : lines) {
        std::string text;
        for (std::size_t i = 0; i < line.size(); ++i) {
            // Counts are right-aligned, the rest left-aligned; no blanks after the last.
            const std::string pad(widths[i] - line[i].size(), ' ');
            // Columns 5 and 6 are CHUNKS and ROWS. A column added before them must move this
            // limit.
            text += i >= 5 ? pad + line[i] : line[i] + (i + 1 < line.size() ? pad : "");
            if (i + 1 < line.size()) {
                text += "  ";
            }
        }
        out << text << '\n';
    }
}

}  // namespace store_cli
