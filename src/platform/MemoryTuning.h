#pragma once
// How the C library's allocator serves engines that run side by side. By default glibc hands a
// block of libmagic's size (a read buffer of several megabytes per file) to the kernel when it is
// freed and maps a new one for the next file, and trims each thread's heap as soon as its top is
// free; every such map, unmap and trim takes the process's memory lock for writing, and every
// page fault of every other engine waits for it. Fifteen engines then spend more time waiting
// than identifying.

namespace platform {

// Keeps freed blocks of up to 32 MiB, and up to 64 MiB free at the top of each heap, in the
// process for the next file. Called once before engines run; later calls do nothing.
void KeepFreedMemoryForEngines();

// Gives what the heaps keep free back to the system: for a window that stays open after a job.
void ReleaseFreeMemory();

} // namespace platform
