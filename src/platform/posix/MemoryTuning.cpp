#include "platform/MemoryTuning.h"

#include <malloc.h>

#include <mutex>

namespace platform {

void KeepFreedMemoryForEngines()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Fixed values also end glibc's own adjustment of the thresholds.
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
    });
}

void ReleaseFreeMemory()
{
    malloc_trim(0);
}

} // namespace platform
