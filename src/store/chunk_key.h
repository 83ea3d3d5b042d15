#pragma once

#include <chrono>
#include <string>

namespace store {

// One date chunk of one family, fetched for one account; both days inclusive.
struct ChunkKey {
    std::string account;
    std::string family;
    std::chrono::year_month_day first_day;
    std::chrono::year_month_day last_day;
};

}  // namespace store
