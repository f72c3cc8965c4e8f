/*
 * Walks the members of an archive, or the one content of a compressed stream, through libarchive.
 * The bytes come either from a CByteStream that can be read at any position or from a pull
 * function that hands over block after block. Open comes first, then NextMember for each member,
 * with Read or Skip for its data in between. While libarchive works it calls back into OnRead,
 * OnSeek and OnSkip, which share position_ and keep it within size_. The queries at the end tell
 * from the detected format and filter chain what kind of data was met.
 */
#include "engine/archive/ArchiveReader.h"

#include "engine/ByteStream.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace {

// What one read from the source hands to libarchive: large enough that decoding, not the
// calls, costs the time; small enough that a cancellation is seen within a few milliseconds.
constexpr size_t kBlockBytes = 64 * 1024;

using Support = int (*)(struct archive*);

struct Filter {
    int code;
    Support support;
};

// The filters that this libarchive decodes itself. Asked once, on an archive object of its own:
// a filter that libarchive can only offer through an outside program answers with a warning,
// and once enabled it could not be taken back.
const std::vector<Filter>& NativeFilters()
{
    // Built on first use and shared from then on; the language makes the initialisation of a local
    // static thread-safe. Each filter gets a fresh probe, so one answer cannot influence the next.
    static const std::vector<Filter> filters = [] {
        std::vector<Filter> native;
        for (Filter filter : {Filter{ARCHIVE_FILTER_GZIP, archive_read_support_filter_gzip},
                              Filter{ARCHIVE_FILTER_BZIP2, archive_read_support_filter_bzip2},
                              Filter{ARCHIVE_FILTER_COMPRESS, archive_read_support_filter_compress},
                              Filter{ARCHIVE_FILTER_XZ, archive_read_support_filter_xz},
                              Filter{ARCHIVE_FILTER_LZMA, archive_read_support_filter_lzma},
                              Filter{ARCHIVE_FILTER_LZIP, archive_read_support_filter_lzip},
                              Filter{ARCHIVE_FILTER_ZSTD, archive_read_support_filter_zstd},
                              Filter{ARCHIVE_FILTER_LZ4, archive_read_support_filter_lz4},
                              Filter{ARCHIVE_FILTER_RPM, archive_read_support_filter_rpm}}) {
            struct archive* probe = archive_read_new();
            if (probe && filter.support(probe) == ARCHIVE_OK)
                native.push_back(filter);
            if (probe)
                archive_read_free(probe);
        }
        return native;
    }();
    return filters;
}

// Each format one by one: the "all" set would add mtree, which opens the files named in it.
bool Enable(struct archive* a)
{
    for (const Filter& filter : NativeFilters()) {
        if (filter.support(a) != ARCHIVE_OK)
            return false;
    }
    // Raw accepts any data as a single member, and empty accepts a source without bytes, so
    // unrecognised input still opens; IsPlainData then tells it apart. A format that does not
    // answer ARCHIVE_OK makes the whole Open fail.
    for (Support format :
         {archive_read_support_format_7zip, archive_read_support_format_ar, archive_read_support_format_cab,
          archive_read_support_format_cpio, archive_read_support_format_empty, archive_read_support_format_iso9660,
          archive_read_support_format_lha, archive_read_support_format_rar, archive_read_support_format_rar5,
          archive_read_support_format_tar, archive_read_support_format_warc, archive_read_support_format_xar,
          archive_read_support_format_zip, archive_read_support_format_raw}) {
        if (format(a) != ARCHIVE_OK)
            return false;
    }
    return true;
}

bool IsNativeFilter(int code)
{
    const std::vector<Filter>& native = NativeFilters();
    return std::any_of(native.begin(), native.end(), [code](const Filter& f) { return f.code == code; });
}

bool EnableOneLayer(struct archive* a, int filter)
{
    // The native check has to come first: appending another filter could start an outside program.
    // With raw as the sole format, the output of this one layer comes out as one member, even if
    // it is itself an archive.
    return IsNativeFilter(filter) && archive_read_append_filter(a, filter) == ARCHIVE_OK &&
           archive_read_support_format_raw(a) == ARCHIVE_OK;
}

bool IsArTable(struct archive* a, const std::string& path)
{
    // These names mark symbol and long-name tables in ar alone; in another format a member may
    // bear them as a normal name. The mask strips the variant, so GNU and BSD archives both match.
    return (archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_AR &&
           (path == "/" || path == "//" || path == "__.SYMDEF" || path == "__.SYMDEF SORTED");
}

ArchiveMember::Type TypeOf(struct archive_entry* entry)
{
    using Type = ArchiveMember::Type;
    // Asked before the file type, because a hard link's entry can also carry the type of a regular
    // file.
    if (archive_entry_hardlink(entry))
        return Type::HardLink;
    switch (archive_entry_filetype(entry)) {
    case AE_IFDIR: return Type::Directory;
    case AE_IFLNK: return Type::SymbolicLink;
    case AE_IFCHR: return Type::CharacterDevice;
    case AE_IFBLK: return Type::BlockDevice;
    case AE_IFIFO: return Type::Fifo;
    case AE_IFSOCK: return Type::Socket;
    default: return Type::File;
    }
}

} // namespace

// libarchive's callbacks, which reach the reader's private side.
struct CArchiveCallbacks {
    // The self pointer is the reader that OpenWithCallbacks registered as callback data.
    static la_ssize_t Read(struct archive*, void* self, const void** block)
    {
        return static_cast<la_ssize_t>(static_cast<CArchiveReader*>(self)->OnRead(block));
    }
    static la_int64_t Seek(struct archive*, void* self, la_int64_t offset, int whence)
    {
        return static_cast<CArchiveReader*>(self)->OnSeek(offset, whence);
    }
    static la_int64_t Skip(struct archive*, void* self, la_int64_t request)
    {
        return static_cast<CArchiveReader*>(self)->OnSkip(request);
    }
};

CArchiveReader::CArchiveReader(const CCancelFlag* cancel) : cancel_(cancel)
{ }

CArchiveReader::~CArchiveReader()
{
    if (archive_)
        archive_read_free(archive_);
}

bool CArchiveReader::Open(CByteStream& stream, int oneFilter)
{
    // Kept by address and read during later calls, so the stream must outlive the reading. The
    // size is taken once here and bounds every read, seek and skip.
    stream_ = &stream;
    size_ = stream.GetSize();
    seekable_ = true;
    return OpenWithCallbacks(oneFilter);
}

bool CArchiveReader::Open(PullFunction pull, int oneFilter)
{
    pull_ = std::move(pull);
    seekable_ = false;
    return OpenWithCallbacks(oneFilter);
}

bool CArchiveReader::OpenWithCallbacks(int oneFilter)
{
    // A reader opens once: with archive_ already set, a further call returns false. After a failed
    // open the object is kept until the destructor, so that ErrorText can still ask it for the
    // reason.
    if (archive_ || !(archive_ = archive_read_new()))
        return false;
    // A filter named outright is used without bidding, so that the layer below it stays as it is.
    const bool enabled = oneFilter >= 0 ? EnableOneLayer(archive_, oneFilter) : Enable(archive_);
    if (!enabled)
        return false;
    // A pull source supplies its own memory; a stream needs a buffer to be read into.
    if (stream_)
        block_.resize(kBlockBytes);
    // Must precede archive_read_open1, which already reads through the callbacks to recognise
    // filters and format. As libarchive keeps this pointer, the reader must stay at its address.
    archive_read_set_callback_data(archive_, this);
    archive_read_set_read_callback(archive_, &CArchiveCallbacks::Read);
    // A pull source only moves forward, so it gets neither callback, and libarchive reads through
    // the bytes it wants to skip.
    if (seekable_) {
        archive_read_set_seek_callback(archive_, &CArchiveCallbacks::Seek);
        archive_read_set_skip_callback(archive_, &CArchiveCallbacks::Skip);
    }
    opened_ = archive_read_open1(archive_) == ARCHIVE_OK;
    return opened_;
}

bool CArchiveReader::CancelRequested()
{
    if (cancel_ && cancel_->IsSet()) {
        // Remembered here, so that ErrorText answers "Cancelled" even if libarchive puts another
        // error text in place later.
        cancelled_ = true;
        archive_set_error(archive_, ECANCELED, "Cancelled");
        return true;
    }
    return false;
}

// Returns the number of bytes in *block, 0 at the end and -1 on failure. A stream of 100000 bytes
// gives 65536, then 34464, then 0. The block has to stay valid until libarchive asks for the next
// one.
int64_t CArchiveReader::OnRead(const void** block)
{
    if (CancelRequested())
        return -1;
    if (!stream_) {
        const void* data = nullptr;
        const int64_t got = pull_ ? pull_(data) : -1;
        if (got < 0) {
            archive_set_error(archive_, EIO, "The enclosing archive could not be read on");
            return -1;
        }
        *block = data;
        return got;
    }
    uint64_t got = 0;
    const uint64_t want = position_ < size_ ? std::min<uint64_t>(block_.size(), size_ - position_) : 0;
    // A read that failed after delivering some bytes still passes them on; the error surfaces if
    // the next read gets none.
    if (want != 0 && !stream_->Read(position_, want, block_.data(), got) && got == 0) {
        archive_set_error(archive_, EIO, "Read error");
        return -1;
    }
    // Even if the stream reports more than was asked for, position_ must not pass size_, because
    // OnSkip subtracts the two as unsigned values.
    got = std::min(got, want);
    position_ += got;
    *block = block_.data();
    return static_cast<int64_t>(got);
}

int64_t CArchiveReader::OnSeek(int64_t offset, int whence)
{
    int64_t base = 0;
    if (whence == SEEK_CUR)
        base = static_cast<int64_t>(position_);
    else if (whence == SEEK_END)
        base = static_cast<int64_t>(size_);
    else if (whence != SEEK_SET)
        return ARCHIVE_FATAL;
    // A hostile offset must neither wrap around nor leave the stream.
    if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0)
        return ARCHIVE_FATAL;
    // A target beyond the end is moved back to the end. With 1000 bytes, SEEK_END and -22 give
    // 978, while SEEK_SET and 5000 give 1000.
    position_ = std::min<uint64_t>(static_cast<uint64_t>(base + offset), size_);
    return static_cast<int64_t>(position_);
}

int64_t CArchiveReader::OnSkip(int64_t request)
{
    // On cancellation nothing is skipped; libarchive then falls back to reading, and OnRead
    // reports the failure.
    if (request <= 0 || CancelRequested())
        return 0;
    // Near the end this is less than requested, which the callback may answer: libarchive tries to
    // read the rest and finds the end there.
    const uint64_t skipped = std::min<uint64_t>(static_cast<uint64_t>(request), size_ - position_);
    position_ += skipped;
    return static_cast<int64_t>(skipped);
}

CArchiveReader::Step CArchiveReader::NextMember(ArchiveMember& member)
{
    // Cleared first, so that no field of the previous member survives when this call ends or
    // fails.
    member = {};
    if (!opened_)
        return Step::Failed;
    struct archive_entry* entry = nullptr;
    const int result = archive_read_next_header(archive_, &entry);
    if (result == ARCHIVE_EOF)
        return Step::End;
    // The codes fall with severity, so a header with a mere warning passes and its member is still
    // returned.
    if (result < ARCHIVE_WARN || !entry)
        return Step::Failed;
    const char* path = archive_entry_pathname_utf8(entry);
    // The name could not be converted to UTF-8: its bytes are taken as stored, so path may then
    // hold another encoding.
    if (!path)
        path = archive_entry_pathname(entry);
    // Set before the type, because IsArTable compares it.
    member.path = path ? path : "";
    // Formats that keep no file type (ar, as Debian's deterministic ar writes it) leave it 0.
    member.type = IsArTable(archive_, member.path) ? ArchiveMember::Type::Table : TypeOf(entry);
    member.regular = member.type == ArchiveMember::Type::File;
    const char* target = member.type == ArchiveMember::Type::HardLink ? archive_entry_hardlink(entry)
                                                                      : archive_entry_symlink(entry);
    member.linkTarget = target ? target : "";
    member.major = static_cast<uint64_t>(archive_entry_rdevmajor(entry));
    member.minor = static_cast<uint64_t>(archive_entry_rdevminor(entry));
    member.encrypted = archive_entry_is_encrypted(entry) != 0;
    // Some entries state no size, as with the content of a bare compressed stream. Then size is 0,
    // so sizeKnown must be asked before 0 is taken to mean empty.
    member.sizeKnown = archive_entry_size_is_set(entry) != 0 && archive_entry_size(entry) >= 0;
    member.size = member.sizeKnown ? static_cast<uint64_t>(archive_entry_size(entry)) : 0;
    return Step::Member;
}

int64_t CArchiveReader::Read(void* buffer, size_t size)
{
    // Asked here as well as in OnRead, since one compressed block can expand to much data without
    // another read from the source.
    if (!opened_ || CancelRequested())
        return -1;
    const la_ssize_t got = archive_read_data(archive_, buffer, size);
    // A warning (a damaged checksum, say) still delivers data; it shows as a failure only when
    // the data ends there.
    if (got == ARCHIVE_WARN)
        return 0;
    return got < 0 ? -1 : static_cast<int64_t>(got);
}

bool CArchiveReader::Skip()
{
    return opened_ && archive_read_data_skip(archive_) >= ARCHIVE_WARN;
}

bool CArchiveReader::SkipIsCheap() const
{
    // The count includes libarchive's own source filter, so more than 1 means compression, and
    // passing over a member would still mean decoding it.
    if (!opened_ || !seekable_ || archive_filter_count(archive_) > 1)
        return false;
    // In these formats a member's stored bytes can be passed over as a stretch of the source.
    // Others answer false; 7-Zip, for one, may pack several members into one compressed block.
    switch (archive_format(archive_) & ARCHIVE_FORMAT_BASE_MASK) {
    case ARCHIVE_FORMAT_TAR:
    case ARCHIVE_FORMAT_CPIO:
    case ARCHIVE_FORMAT_AR:
    case ARCHIVE_FORMAT_ISO9660:
    case ARCHIVE_FORMAT_ZIP: return true;
    default: return false;
    }
}

// True for a lone compressed file: a gzipped text has the raw format and a filter count of 2.
// libarchive sets the format code when it reads a header, so this and the other format queries
// belong after the first NextMember.
bool CArchiveReader::IsCompressedStream() const
{
    return opened_ && (archive_format(archive_) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_RAW &&
           archive_filter_count(archive_) > 1;
}

bool CArchiveReader::IsPlainData() const
{
    if (!opened_)
        return true;
    const int format = archive_format(archive_) & ARCHIVE_FORMAT_BASE_MASK;
    // Nothing was recognised: no container and no compression, or no bytes at all. An unopened
    // reader counts as plain too.
    return (format == ARCHIVE_FORMAT_RAW && archive_filter_count(archive_) <= 1) || format == ARCHIVE_FORMAT_EMPTY;
}

std::string CArchiveReader::ErrorText() const
{
    if (cancelled_)
        return "Cancelled";
    const char* text = archive_ ? archive_error_string(archive_) : nullptr;
    return text && *text ? text : "Unknown archive error";
}

int CArchiveReader::CompressionLayers() const
{
    // The last filter is the one that hands out the source's own bytes.
    return opened_ ? std::max(0, archive_filter_count(archive_) - 1) : 0;
}

int CArchiveReader::OuterFilter() const
{
    const int layers = CompressionLayers();
    // Filter 0 is the one next to the format and higher numbers lie nearer the source. With a
    // filter count of 3 there are two layers, and number 1 is the outermost. The code is of the
    // kind Open takes as oneFilter; -1 means no compression.
    return layers > 0 ? archive_filter_code(archive_, layers - 1) : -1;
}

// Unlike IsPlainData this disregards the filters, so a compressed stream without a container
// inside also gives true, while an unopened reader gives false.
bool CArchiveReader::IsRawFormat() const
{
    if (!opened_)
        return false;
    const int format = archive_format(archive_) & ARCHIVE_FORMAT_BASE_MASK;
    return format == ARCHIVE_FORMAT_RAW || format == ARCHIVE_FORMAT_EMPTY;
}
