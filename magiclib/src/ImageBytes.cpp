#include "ImageBytes.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

namespace lm64 {
namespace {

constexpr size_t kHugePage = size_t{2} << 20;

bool IsLarge(size_t bytes)
{
    return bytes >= kHugePage;
}

} // namespace

ImageBytes CopyOf(const uint8_t* bytes, size_t size)
{
    ImageBytes copy(size);
    if (size)
        std::memcpy(copy.data(), bytes, size);
    return copy;
}

void* AllocateImageMemory(size_t bytes)
{
    if (!IsLarge(bytes))
        return ::operator new(bytes);
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* block = std::aligned_alloc(kHugePage, rounded);
    if (!block)
        throw std::bad_alloc();
    // Only advice: where the kernel has no huge page to give, small pages serve as before.
    madvise(block, rounded, MADV_HUGEPAGE);
    return block;
}

void FreeImageMemory(void* block, size_t bytes)
{
    if (IsLarge(bytes))
        std::free(block);
    else
        ::operator delete(block);
}

} // namespace lm64
