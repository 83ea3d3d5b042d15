#pragma once

#include <string>

namespace store {

// One line of what changed in a chunk between two fetches: change is "new", "changed" or
// "gone"; column, before and after are those of a changed cell, or empty.
struct BillChange {
    std::string ewb_no;
    std::string change;
    std::string column;
    std::string before;
    std::string after;

    bool operator==(const BillChange&) const = default;
};

}  // namespace store
