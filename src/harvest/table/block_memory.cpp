#include "harvest/table/block_memory.h"

#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace harvest {

void BlockMemoryFree::operator()(char* memory) const {
    std::free(memory);
}

BlockMemory allocate_block_memory(std::size_t bytes) {
    void* memory = nullptr;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (bytes >= kHugePageSize && bytes % kHugePageSize == 0) {
        memory = std::aligned_alloc(kHugePageSize, bytes);
        if (memory) {
            // Only advice: without huge pages the block works the same, just slower to touch.
            madvise(memory, bytes, MADV_HUGEPAGE);
        }
    }
#endif
    if (!memory) {
        memory = std::malloc(bytes);
    }
    if (!memory) {
        throw std::bad_alloc();
    }
    return BlockMemory(static_cast<char*>(memory));
}

}  // namespace harvest
