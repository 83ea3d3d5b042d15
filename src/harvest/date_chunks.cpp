/*
 * Parses two date texts and cuts the days between them into consecutive chunks that neither
 * overlap nor leave a gap.
 */
#include "harvest/date_chunks.h"

#include <stdexcept>

#include "harvest/output/date_text.h"

namespace harvest {

namespace {

std::chrono::sys_days parse_or_throw(const std::string& text) {
    auto date = parse_date_text(text);
    if (!date) {
        throw std::invalid_argument("not a date (DD/MM/YYYY): \"" + text + "\"");
    }
    return std::chrono::sys_days{*date};
}

}  // namespace

std::vector<DateChunk> get_date_chunks(const std::string& from_date_str,
                                       const std::string& to_date_str) {
    const auto from = parse_or_throw(from_date_str);
    const auto to = parse_or_throw(to_date_str);
    std::vector<DateChunk> chunks;
    for (auto start = from; start <= to;) {
        // Both ends count, so four days after start makes a chunk of five: 01/04/2024 to
        // 12/04/2024 gives 1 to 5, 6 to 10 and, cut short by to, 11 to 12.
        auto end = std::min(start + std::chrono::days{4}, to);
        chunks.push_back({format_date_text(std::chrono::year_month_day{start}),
                          format_date_text(std::chrono::year_month_day{end})});
        start = end + std::chrono::days{1};
    }
    return chunks;
}

}  // namespace harvest
