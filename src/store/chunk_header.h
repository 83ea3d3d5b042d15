#pragma once

#include <chrono>
#include <cstddef>

#include "harvest/table/table_result.h"
#include "harvest/table/table_rows.h"

namespace store {

// One recorded fetch of a chunk without its rows: enough to plan a file before reading them.
struct ChunkHeader {
    std::chrono::sys_seconds fetched_at;
    harvest::TableResult::Kind kind = harvest::TableResult::Kind::empty;
    harvest::TableRows header;  // the header row alone, when there is one
    std::size_t row_count = 0;
};

}  // namespace store
