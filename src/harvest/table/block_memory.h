#pragma once

#include <cstddef>
#include <memory>

namespace harvest {

struct BlockMemoryFree {
    void operator()(char* memory) const;
};
using BlockMemory = std::unique_ptr<char[], BlockMemoryFree>;

inline constexpr std::size_t kHugePageSize = std::size_t{2} << 20;

// Uninitialised memory for a block of table storage. Every fresh page costs a page fault, and
// on a large export one fault per 4 KiB is much of the read time: blocks of kHugePageSize and
// more are aligned to it and marked for huge pages, where the system offers them.
BlockMemory allocate_block_memory(std::size_t bytes);

}  // namespace harvest
