#pragma once
// The pages of libmagic's large per-call blocks, handed back to the system after a large item.
//
// For every item read through a descriptor libmagic allocates a read buffer of its byte limit
// (megabytes), reads the item into it and frees it again; its text test does the same with a
// block of a machine word per byte it decodes. The allocator keeps such blocks in the calling
// thread's heap for the next item, with every page that a large item touched still resident,
// so each engine ends up holding the largest item it has seen. Mapping the blocks afresh for
// every item instead costs a map, an unmap and a flush of every processor's address cache per
// item. After an item whose read touched more than a few pages, the same sizes are asked for
// again, which the allocator serves from the memory just freed; their pages are dropped (the
// allocator's bookkeeping lies outside them) and the blocks freed. Should the allocator serve
// them from elsewhere, only free memory is dropped: nothing changes but the cost of a fault.

#include <cstddef>
#include <cstdint>

namespace lm64 {

// Below this an item's pages are too few to be worth a system call: each engine keeps at most
// this much of them (measured at 15 engines: from 64 KiB on, the peak is about the same, and
// each call costs a flush of every processor's address cache).
inline constexpr uint64_t kReleaseAfterBytes = 512 * 1024;

// bytesMax and encodingMax: libmagic's parameters; itemSize: the bytes of the item just identified.
void ReleaseCallBlocks(uint64_t itemSize, size_t bytesMax, size_t encodingMax);

} // namespace lm64
