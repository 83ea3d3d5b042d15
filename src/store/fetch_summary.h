#pragma once

#include <chrono>
#include <cstddef>

#include "harvest/table/table_result.h"
#include "store/chunk_key.h"

namespace store {

// One recorded fetch without its rows, for listing what the record holds.
struct FetchSummary {
    ChunkKey chunk;
    std::chrono::sys_seconds fetched_at;
    harvest::TableResult::Kind kind;
    std::size_t row_count;
};

}  // namespace store
