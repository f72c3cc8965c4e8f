#pragma once
// One archive or compressed stream read through libarchive, member by member, in memory:
// nothing is ever written to disk, and member names are only shown, never opened. The bytes
// come from a stream that can seek (a file, a resource inside an image, a member held whole in
// memory) or from a source that can only hand out its next bytes (a member still being decoded
// from the archive around it). Only formats and filters that libarchive decodes itself are
// enabled: none that starts an outside program, and none that reads files named inside the
// archive (mtree).

#include "support/CancelFlag.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CByteStream;
struct archive;

struct ArchiveMember {
    // What a member is; a member of a format that keeps no file type is a file. A table is the
    // archive's own index (an ar archive's symbol and name tables), which no extraction gives.
    enum class Type { File, Directory, SymbolicLink, HardLink, CharacterDevice, BlockDevice, Fifo, Socket, Table };

    std::string path; // as stored; UTF-8 when the archive says how its names are encoded
    Type type = Type::File;
    // Where a link leads, as stored.
    std::string linkTarget;
    // A device's numbers.
    uint64_t major = 0, minor = 0;
    bool regular = false;
    bool encrypted = false;
    bool sizeKnown = false;
    uint64_t size = 0;
};

class CArchiveReader {
public:
    // Points block at the source's next bytes and returns their count: 0 at its end, -1 on a
    // failure. The block must stay valid until the next call.
    using PullFunction = std::function<int64_t(const void*& block)>;

    enum class Step { Member, End, Failed };

    // A set cancel flag fails the reads from the source, so that libarchive stops soon even
    // inside one long member. The flag is not owned.
    explicit CArchiveReader(const CCancelFlag* cancel = nullptr);
    ~CArchiveReader();
    CArchiveReader(const CArchiveReader&) = delete;
    CArchiveReader& operator=(const CArchiveReader&) = delete;

    // The stream is not owned, must be open and must outlive the reader. With a filter (one of
    // libarchive's ARCHIVE_FILTER_ codes), the bytes are decoded by that filter alone, once, and
    // their decoded content is the one member: one layer of a stream compressed several times.
    bool Open(CByteStream& stream, int oneFilter = -1);
    bool Open(PullFunction pull, int oneFilter = -1);

    Step NextMember(ArchiveMember& member);
    // Reads the current member's data: the count (> 0), 0 at its end, -1 on a failure.
    int64_t Read(void* buffer, size_t size);
    // Leaves the rest of the current member unread. Costs nothing where the format can jump
    // over it (see SkipIsCheap); elsewhere libarchive decodes it.
    bool Skip();
    // Whether Skip jumps over the data instead of decoding it: an archive read from a stream
    // that can seek, not compressed as a whole, of a format that stores where each member ends.
    bool SkipIsCheap() const;

    // After the first member: the bytes are only a compressed stream, with no archive inside,
    // whose one member is the decoded stream.
    bool IsCompressedStream() const;
    // After the first member: libarchive found neither an archive nor a compression in them.
    bool IsPlainData() const;
    // After the first step: the compressions libarchive undoes before it reads the format, and
    // the code of the outermost one (-1 for none).
    int CompressionLayers() const;
    int OuterFilter() const;
    // After the first step: the decoded bytes are no archive, only data (or nothing).
    bool IsRawFormat() const;
    // libarchive's text for the last failure; "Cancelled" after a cancellation.
    std::string ErrorText() const;
    bool Cancelled() const { return cancelled_; }

private:
    friend struct CArchiveCallbacks;
    int64_t OnRead(const void** block);
    int64_t OnSeek(int64_t offset, int whence);
    int64_t OnSkip(int64_t request);
    bool OpenWithCallbacks(int oneFilter);
    bool CancelRequested();

    struct archive* archive_ = nullptr;
    const CCancelFlag* cancel_;
    CByteStream* stream_ = nullptr;
    uint64_t position_ = 0;
    uint64_t size_ = 0;
    PullFunction pull_;
    std::vector<unsigned char> block_;
    bool seekable_ = false;
    bool cancelled_ = false;
    bool opened_ = false;
};
