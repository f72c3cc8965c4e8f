#pragma once
// A file that lives in memory only (an anonymous file of the kernel's memory file system): bytes
// that are not a file on disk, such as an archive member or standard input, are written here so
// that whoever reads files through a descriptor (libmagic, whose tests that seek or read a file's
// end work only on a descriptor) reads them as it reads a file, and nothing is written to disk.

#include <cstddef>
#include <cstdint>

namespace platform {

class CMemoryFile {
public:
    CMemoryFile() = default;
    ~CMemoryFile();
    CMemoryFile(const CMemoryFile&) = delete;
    CMemoryFile& operator=(const CMemoryFile&) = delete;

    // Empties the file, making it at the first call; 0, or the error of the system.
    int Clear();
    // Appends count bytes at the end; 0, or the error of the system (ENOSPC when memory is short).
    int Append(const void* data, size_t count);
    // Makes the file size bytes long, its new bytes reading as zeros, without using memory for them.
    int Extend(uint64_t size);
    // Writes count bytes at offset, inside the size already reached.
    int WriteAt(uint64_t offset, const void* data, size_t count);
    uint64_t Size() const { return size_; }
    // -1 before the first Clear; the descriptor stays the file's own (the caller must not close
    // it), and its offset is the caller's to set.
    int Descriptor() const { return fd_; }
    // The whole content, mapped for reading; null for an empty file or when it cannot be mapped.
    // Valid until the next change of the file.
    const unsigned char* View();

private:
    void Unmap();

    int fd_ = -1;
    uint64_t size_ = 0;
    void* view_ = nullptr;
    uint64_t viewSize_ = 0;
};

} // namespace platform
