#pragma once
// A stream over a file opened by path for reading, or over a file that is open already. Other
// processes may read, write and rename the file meanwhile: POSIX takes no share locks, so that
// is simply the default here.

#include <fcntl.h>

#include <string>

#include "engine/ByteStream.h"
#include "support/Descriptor.h"

class CFileStream : public CByteStream {
public:
    CFileStream() = default;
    explicit CFileStream(const std::string& path);
    // Reads through file, which must outlive the stream and stays open after it: no name is
    // opened, so the stream reads the very file that was opened before (a file that was
    // identified, even if its name leads elsewhere by now). Open fails when file holds none.
    explicit CFileStream(const CDescriptor& file);
    ~CFileStream() override;

    bool Read(uint64_t offset, uint64_t count, void* buffer, uint64_t& bytesRead) override;
    bool Open() override;
    bool Close() override;
    uint32_t GetStorageKind() override { return kStorageKindFile; }
    uint32_t GetSourceKind() override { return kSourceKindFile; }
    uint64_t GetSize() override;
    // Refuses (and forgets the old path) when the path does not fit PATH_MAX or holds a NUL
    // byte: cutting it would open some other file. A stream over a descriptor forgets it.
    bool SetPath(const std::string& path) override;

    const std::string& GetPath() const { return path_; }
    // The access pattern announced to the kernel when opening (posix_fadvise); random access
    // by default, as the parsers jump between headers and tables.
    void SetAccessAdvice(int advice) { advice_ = advice; }

private:
    uint64_t SizeOfOpenFile() const;

    int fd_ = -1;
    const CDescriptor* file_ = nullptr; // the caller's open file, instead of a path
    std::string path_;
    int advice_ = POSIX_FADV_RANDOM;
};
