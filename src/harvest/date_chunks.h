#pragma once

#include <string>
#include <vector>

namespace harvest {

// Both days inclusive, written as date texts.
struct DateChunk {
    std::string start;
    std::string end;

    bool operator==(const DateChunk&) const = default;
};

// Cuts the range into chunks of at most five days; a reversed range gives none.
// Throws std::invalid_argument when either text is not a date text.
std::vector<DateChunk> get_date_chunks(const std::string& from_date_str,
                                       const std::string& to_date_str);

}  // namespace harvest
