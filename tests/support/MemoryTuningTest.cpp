// What the allocator does with a freed block of the size libmagic reads a file into: once tuned
// for engines it stays in the process for the next file (no unmap, no fresh page faults), and
// a release hands the heaps' free memory back.

#include "platform/MemoryTuning.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstring>
#include <fstream>

namespace {

constexpr size_t kReadBuffer = (7u << 20) + 4096; // libmagic's default byte limit and slack

size_t ResidentBytes()
{
    size_t pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * 4096;
}

// What the heap holds free after a block was written and freed.
struct mallinfo2 AfterAFree()
{
    // Called through pointers, so that the compiler cannot drop the pair as unused.
    void* (*volatile allocate)(size_t) = std::malloc;
    void (*volatile release)(void*) = std::free;
    void* block = allocate(kReadBuffer);
    std::memset(block, 1, kReadBuffer);
    release(block);
    return mallinfo2();
}

TEST(MemoryTuning, AFreedReadBufferStaysForTheNextFileUntilReleased)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer brings an allocator of its own";
#endif
    platform::KeepFreedMemoryForEngines();
    const struct mallinfo2 kept = AfterAFree();
    EXPECT_GE(kept.fordblks, kReadBuffer);
    const size_t before = ResidentBytes();
    platform::ReleaseFreeMemory();
    EXPECT_LT(mallinfo2().fordblks, kReadBuffer);
    // Compared without a subtraction, which would wrap to a huge difference had the process grown.
    const size_t after = ResidentBytes();
    EXPECT_LE(after + (kReadBuffer - (1u << 20)), before)
        << "resident before the release: " << before << ", after it: " << after;
}

} // namespace
