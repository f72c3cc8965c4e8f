#include "FreedPages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace lm64 {
namespace {

// What libmagic adds to its read buffer for the widest value a test reads past the end.
constexpr size_t kReadSlop = 1 + 96;

void DropPages(void* block, size_t size)
{
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<uintptr_t>(block);
    const uintptr_t first = (start + page - 1) & ~(page - 1);
    const uintptr_t end = (start + size) & ~(page - 1);
    if (end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
}

} // namespace

void ReleaseCallBlocks(uint64_t itemSize, size_t bytesMax, size_t encodingMax)
{
    if (itemSize < kReleaseAfterBytes)
        return;
    // Both are held until both are dropped, so that the second is not served from the first.
    const size_t sizes[] = {bytesMax + kReadSlop, (static_cast<size_t>(std::min<uint64_t>(itemSize, encodingMax)) + 1) *
                                                      sizeof(unsigned long)};
    void* blocks[2] = {};
    for (size_t i = 0; i < 2; ++i)
        if ((blocks[i] = std::malloc(sizes[i])))
            DropPages(blocks[i], sizes[i]);
    for (void* block : blocks)
        std::free(block);
}

} // namespace lm64
