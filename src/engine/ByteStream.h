#pragma once
// A reference-counted, random-access byte source with 64-bit offsets. Every read of file
// content outside the magic library goes through it: a file, or a byte range of another
// stream (a resource inside a PE image).

#include <atomic>
#include <cstdint>
#include <string>

class CReadCache;

// Storage kinds 1, 2 and 5 are images laid out as in memory, whose addresses are offsets; every
// stream of this program is ultimately a file, which is kind 3.
inline constexpr uint32_t kStorageKindFile = 3;

constexpr bool IsMemoryLayoutStorage(uint32_t storageKind)
{
    return storageKind == 1 || storageKind == 2 || storageKind == 5;
}

// Item analysis parses stream items only for source kinds 11 and 12.
inline constexpr uint32_t kSourceKindFile = 11;

class CByteStream {
public:
    CByteStream() = default;
    CByteStream(const CByteStream&) = delete;
    CByteStream& operator=(const CByteStream&) = delete;

    virtual bool Read(uint64_t offset, uint64_t count, void* buffer, uint64_t& bytesRead) = 0;
    virtual ~CByteStream() = default;
    virtual uint32_t AddRef();
    // Destroys the stream (closing it first) when the count reaches 0.
    virtual uint32_t Release();
    virtual bool ReadCached(CReadCache& cache, uint64_t offset, uint64_t count, void* buffer, uint64_t& bytesRead);
    virtual bool Open() = 0;
    virtual bool Close() = 0;
    virtual bool IsOpen();
    virtual uint32_t GetStorageKind() = 0;
    virtual uint32_t GetSourceKind() = 0;
    virtual uint64_t GetBaseOffset();
    virtual uint64_t GetSize() = 0;
    virtual bool SetPath(const std::string& path) = 0;
    // The descriptor of a file that holds exactly the stream's bytes from its offset 0 (an
    // in-memory file), which the magic library then reads as it reads a file; -1 for none. The
    // stream keeps it; whoever reads through it sets its offset first.
    virtual int GetDescriptor() { return -1; }

protected:
    bool open_ = false;

private:
    std::atomic<uint32_t> references_{1};
};
