// libFuzzer target over the byte stream interface: a stream over bytes in memory, views of
// views of it (CSubStream) with any start and length, and reads straight or through a read
// cache (CReadCache) of any size, at any offset and for any count, 64-bit extremes included.
// Beyond the sanitizers it checks the promises the PE parser and the magic library rely on:
// a read delivers exactly the bytes the view holds at that place, as many as were asked for
// and are there, never more, and a cache never grows beyond what the stream says it holds.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "engine/ReadCache.h"
#include "engine/SubStream.h"
#include "engine/pe/MemoryStream.h"

namespace {

void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "stream_fuzz: %s\n", what);
        std::abort();
    }
}

constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

// A view's place in the bytes, as the interface describes it.
struct Window {
    uint64_t start;
    uint64_t length;
};

// What a read of the view chain at offset must deliver when it succeeds: the number of bytes
// there, or nullopt when the interface refuses the read (an offset that wraps around).
std::optional<uint64_t> Available(const std::vector<Window>& chain, size_t level, uint64_t offset, uint64_t size)
{
    if (level == chain.size())
        return offset >= size ? 0 : size - offset;
    const Window& w = chain[level];
    const uint64_t here = offset < w.length ? w.length - offset : 0;
    if (here == 0)
        return 0;
    if (w.start > kMax - offset)
        return std::nullopt;
    const std::optional<uint64_t> inner = Available(chain, level + 1, w.start + offset, size);
    return inner ? std::optional<uint64_t>(std::min(here, *inner)) : std::nullopt;
}

uint64_t AnyOffset(FuzzedDataProvider& p, uint64_t size)
{
    switch (p.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return p.ConsumeIntegralInRange<uint64_t>(0, size + 16);
    case 1: return kMax - p.ConsumeIntegralInRange<uint64_t>(0, 64);
    default: return p.ConsumeIntegral<uint64_t>();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider p(data, size);
    const std::vector<uint8_t> bytes = p.ConsumeBytes<uint8_t>(p.ConsumeIntegralInRange<size_t>(0, 4096));
    CMemoryStream base(bytes);
    base.Open();
    const bool failing = p.ConsumeBool();
    if (failing)
        base.FailFrom(p.ConsumeIntegralInRange<uint64_t>(0, bytes.size()));

    // Views of views; chain[0] is the outermost, the one read.
    std::vector<std::unique_ptr<CSubStream>> views;
    std::vector<Window> chain;
    CByteStream* stream = &base;
    for (int depth = p.ConsumeIntegralInRange<int>(0, 3); depth > 0; --depth) {
        const uint64_t start = AnyOffset(p, bytes.size());
        const uint64_t length = AnyOffset(p, bytes.size());
        views.push_back(std::make_unique<CSubStream>(*stream, start, length));
        stream = views.back().get();
        chain.insert(chain.begin(), Window{start, length});
        Check(stream->GetSize() == length, "a view's size is not its length");
    }

    CReadCache cache(p.ConsumeIntegralInRange<uint64_t>(0, 8192));
    const uint64_t initialCapacity = cache.Capacity();
    std::vector<uint8_t> buffer;
    while (p.remaining_bytes() > 0) {
        const bool cached = p.ConsumeBool();
        const uint64_t offset = AnyOffset(p, stream->GetSize());
        // A cache grows to the count, up to the size the stream claims: counts stay small there,
        // so that a view claiming more than its source holds does not ask for gigabytes.
        const uint64_t count = !cached && p.ConsumeBool() ? kMax - p.ConsumeIntegralInRange<uint64_t>(0, 8)
                                                          : p.ConsumeIntegralInRange<uint64_t>(0, 8192);
        // No stream can deliver more than the bytes hold: a bigger buffer would hide an overrun.
        buffer.assign(static_cast<size_t>(std::min<uint64_t>(count, bytes.size())), 0xA5);
        uint64_t got = kMax;
        const bool read = cached ? stream->ReadCached(cache, offset, count, buffer.data(), got)
                                 : stream->Read(offset, count, buffer.data(), got);
        Check(got <= count && got <= buffer.size(), "more bytes than asked for or than there are");
        Check(cache.Capacity() <= std::max(initialCapacity, stream->GetSize()), "the cache grew beyond the stream");
        if (!read)
            continue;
        // Offsets of the delivered bytes in the underlying bytes.
        uint64_t at = offset;
        bool placed = true;
        for (size_t level = 0; level < chain.size() && placed; ++level) {
            placed = chain[level].start <= kMax - at;
            at += placed ? chain[level].start : 0;
        }
        if (got != 0) {
            Check(placed && at <= bytes.size() && got <= bytes.size() - at, "bytes from outside the stream");
            Check(std::memcmp(buffer.data(), bytes.data() + at, static_cast<size_t>(got)) == 0,
                  "bytes that are not the view's");
        }
        const std::optional<uint64_t> available = Available(chain, 0, offset, bytes.size());
        Check(available.has_value() || got == 0, "a refused read delivered bytes");
        if (!failing && available)
            Check(got == std::min(count, *available), "a read delivered fewer bytes than there are");
    }
    return 0;
}
