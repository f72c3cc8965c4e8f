#pragma once
// A stream over bytes in memory, for tests and the fuzzer. It can fail reads from a chosen
// offset on, and it remembers the largest count it was asked for, so that tests can show that
// no size taken from a file reaches a read unchecked.

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/ByteStream.h"

class CMemoryStream : public CByteStream {
public:
    CMemoryStream(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) { }
    explicit CMemoryStream(const std::vector<uint8_t>& bytes) : CMemoryStream(bytes.data(), bytes.size()) { }

    bool Read(uint64_t offset, uint64_t count, void* buffer, uint64_t& bytesRead) override
    {
        bytesRead = 0;
        ++reads_;
        largestRead_ = std::max(largestRead_, count);
        if (!open_ || (count != 0 && (count > failFrom_ || offset > failFrom_ - count)))
            return false;
        if (offset >= size_)
            return true;
        bytesRead = std::min<uint64_t>(count, size_ - offset);
        if (bytesRead != 0)
            std::memcpy(buffer, bytes_ + offset, bytesRead);
        return true;
    }
    bool Open() override { return open_ = true; }
    bool Close() override
    {
        open_ = false;
        return true;
    }
    uint32_t GetStorageKind() override { return 0; }
    uint32_t GetSourceKind() override { return 0; }
    uint64_t GetSize() override { return size_; }
    bool SetPath(const std::string&) override { return false; }

    // Reads that reach beyond this offset fail.
    void FailFrom(uint64_t offset) { failFrom_ = offset; }
    uint64_t LargestRead() const { return largestRead_; }
    int Reads() const { return reads_; }

private:
    const uint8_t* bytes_;
    size_t size_;
    uint64_t failFrom_ = UINT64_MAX;
    uint64_t largestRead_ = 0;
    int reads_ = 0;
};
