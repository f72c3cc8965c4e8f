#pragma once
// Standard input as a byte stream: "-" on the command line. A pipe can be read only once and
// not at random places, so its bytes are read into an in-memory file first, up to a bound that
// keeps a run from swallowing all memory when a whole disk is piped in by mistake. The magic
// library then reads that file through its descriptor, as it reads a file.

#include "engine/ByteStream.h"
#include "engine/MemoryFileStream.h"
#include "platform/MemoryFile.h"

#include <string>

class CStdinStream : public CByteStream {
public:
    // 1 GiB: far beyond what identifying needs, and within what a desktop machine holds.
    static constexpr uint64_t kDefaultLimit = uint64_t{1} << 30;

    // Reads fd to its end. 0, EFBIG when it holds more than limit bytes (nothing is kept
    // then), or the error of the read.
    int Load(int fd, uint64_t limit = kDefaultLimit);

    bool Read(uint64_t offset, uint64_t count, void* buffer, uint64_t& bytesRead) override;
    bool Open() override { return open_ = true; }
    bool Close() override
    {
        open_ = false;
        return true;
    }
    // Laid out as a file's bytes, not as an image in memory.
    uint32_t GetStorageKind() override { return kStorageKindFile; }
    // A file's content, whose PE resources are walked like those of a file on disk.
    uint32_t GetSourceKind() override { return kSourceKindFile + 1; }
    uint64_t GetSize() override { return file_.Size(); }
    bool SetPath(const std::string&) override { return false; }
    int GetDescriptor() override { return file_.Descriptor(); }

private:
    platform::CMemoryFile file_;
    CMemoryFileStream view_{file_};
};
