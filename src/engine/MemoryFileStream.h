#pragma once
// A stream over an in-memory file that it does not own: an archive member or standard input,
// whose bytes the magic library reads through the file's descriptor, and which is laid out as a
// file's content, so that a PE image among them has its resources walked like an image on disk.

#include "engine/ByteStream.h"

namespace platform {
class CMemoryFile;
}

class CMemoryFileStream : public CByteStream {
public:
    explicit CMemoryFileStream(platform::CMemoryFile& file) : file_(file) { }

    bool Read(uint64_t offset, uint64_t count, void* buffer, uint64_t& bytesRead) override;
    // Always open: the file is the owner's.
    bool Open() override { return true; }
    bool Close() override { return true; }
    bool IsOpen() override { return true; }
    uint32_t GetStorageKind() override { return kStorageKindFile; }
    uint32_t GetSourceKind() override { return kSourceKindFile + 1; }
    uint64_t GetSize() override;
    bool SetPath(const std::string&) override { return false; }
    int GetDescriptor() override;

private:
    platform::CMemoryFile& file_;
};
