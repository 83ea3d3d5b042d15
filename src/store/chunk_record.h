#pragma once

#include <chrono>

#include "harvest/table/table_result.h"

namespace store {

// One recorded fetch of a chunk: when, and the portal's answer as it was read.
struct ChunkRecord {
    std::chrono::sys_seconds fetched_at;
    harvest::TableResult answer;
};

}  // namespace store
