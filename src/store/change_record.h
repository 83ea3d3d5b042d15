#pragma once

#include <chrono>

#include "store/bill_change.h"
#include "store/chunk_key.h"

namespace store {

// A change as kept in the record: the chunk, the fetch that saw it and the one it was
// compared with.
struct ChangeRecord {
    ChunkKey chunk;
    std::chrono::sys_seconds fetched_at;
    std::chrono::sys_seconds previous_fetch;
    BillChange change;
};

}  // namespace store
