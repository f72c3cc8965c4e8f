#pragma once
// A read-only stream over bytes in memory that it does not own: an archive member, which is
// identified and opened as an archive of its own without ever being written to disk. The bytes
// must outlive the stream. Its source is neither a file nor a file's range, so item analysis
// never parses it as a PE image.

#include "engine/ByteStream.h"

inline constexpr uint32_t kSourceKindMemory = 13;

class CBufferStream : public CByteStream {
public:
    CBufferStream(const void* bytes, uint64_t size);

    bool Read(uint64_t offset, uint64_t count, void* buffer, uint64_t& bytesRead) override;
    // Always open: there is nothing to open or close.
    bool Open() override { return true; }
    bool Close() override { return true; }
    bool IsOpen() override { return true; }
    uint32_t GetStorageKind() override { return kStorageKindFile; }
    uint32_t GetSourceKind() override { return kSourceKindMemory; }
    uint64_t GetSize() override { return size_; }
    bool SetPath(const std::string&) override { return false; }

private:
    const unsigned char* bytes_;
    uint64_t size_;
};
