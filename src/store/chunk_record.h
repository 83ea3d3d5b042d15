#pragma once

#include <chrono>
#include <cstddef>

#include "harvest/table/table_result.h"

namespace store {

// One recorded fetch of a chunk: when, and the portal's answer as it was read.
struct ChunkRecord {
    std::chrono::sys_seconds fetched_at;
    harvest::TableResult answer;
    // The rows recorded with the fetch: fewer in `answer` means blocks of rows were lost.
    std::size_t row_count = 0;
};

}  // namespace store
