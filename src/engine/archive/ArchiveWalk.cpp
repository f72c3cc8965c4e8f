#include "engine/archive/ArchiveWalk.h"

#include "engine/BufferStream.h"
#include "engine/MemoryFileStream.h"
#include "platform/MemoryFile.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kBlockBytes = 64 * 1024;

// Takes what follows the last " > ", then what follows the last slash within that part. "a/b.zip >
// dir/x.gz" gives "x.gz"; in "dir/a.tgz > data" the slash lies before the start at 12 and is
// ignored, which gives "data".
std::string LastComponent(const std::string& name)
{
    size_t start = name.rfind(" > ");
    start = start == std::string::npos ? 0 : start + 3;
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos && slash >= start)
        start = slash + 1;
    return name.substr(start);
}

// Only text is lowered, and only its ASCII letters, so suffix must be given in lower case.
bool EndsWithNoCase(const std::string& text, const std::string& suffix)
{
    if (text.size() < suffix.size())
        return false;
    for (size_t i = 0; i < suffix.size(); ++i) {
        char c = text[text.size() - suffix.size() + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i])
            return false;
    }
    return true;
}

std::string MemberLabel(const std::string& path)
{
    return path.empty() ? "(no name)" : path;
}

} // namespace

// "backup.TGZ" becomes "backup.tar" and "notes.txt.gz" becomes "notes.txt". A name that is nothing
// but a suffix, such as ".gz", would leave an empty name and gets "data", as does a name with no
// known suffix.
std::string DecompressedName(const std::string& streamName)
{
    const std::string name = LastComponent(streamName);
    struct Suffix {
        const char* compressed;
        const char* plain;
    };
    // Each suffix begins with its only dot, so at most one can match a name and their order does
    // not matter.
    static constexpr Suffix kSuffixes[] = {
        {".tgz", ".tar"}, {".taz", ".tar"},  {".tbz2", ".tar"}, {".tbz", ".tar"}, {".tb2", ".tar"}, {".txz", ".tar"},
        {".tlz", ".tar"}, {".tzst", ".tar"}, {".svgz", ".svg"}, {".gz", ""},      {".bz2", ""},     {".xz", ""},
        {".zst", ""},     {".zstd", ""},     {".lz4", ""},      {".lzma", ""},    {".lz", ""},      {".z", ""},
    };
    for (const Suffix& suffix : kSuffixes) {
        const std::string compressed = suffix.compressed;
        if (name.size() > compressed.size() && EndsWithNoCase(name, compressed))
            return name.substr(0, name.size() - compressed.size()) + suffix.plain;
    }
    return "data";
}

EntryDescription DescribeEntry(const ArchiveMember& member)
{
    using Type = ArchiveMember::Type;
    const std::string device = " (" + std::to_string(member.major) + "/" + std::to_string(member.minor) + ")";
    switch (member.type) {
    case Type::SymbolicLink: return {"symbolic link to " + member.linkTarget, "inode/symlink"};
    case Type::HardLink: return {"hard link to " + member.linkTarget, ""};
    case Type::CharacterDevice: return {"character special" + device, "inode/chardevice"};
    case Type::BlockDevice: return {"block special" + device, "inode/blockdevice"};
    case Type::Fifo: return {"fifo (named pipe)", "inode/fifo"};
    case Type::Socket: return {"socket", "inode/socket"};
    default: return {};
    }
}

// What each level of nesting keeps for itself: the member being visited, in an in-memory file
// that the archive inside it and its identification read, and a block for the reads.
struct CArchiveWalk::Level {
    platform::CMemoryFile file;
    std::vector<unsigned char> block;
    // Of a member too large to hold: the last bytes read past its head, kept in a ring, and how
    // many were read past it in all.
    std::vector<unsigned char> tail;
    uint64_t past = 0;
    bool keeping = false;

    void Keep(const unsigned char* data, size_t count)
    {
        if (!keeping)
            return;
        for (size_t done = 0; done < count;) {
            const size_t at = static_cast<size_t>(past % tail.size());
            const size_t n = std::min(count - done, tail.size() - at);
            std::memcpy(tail.data() + at, data + done, n);
            done += n;
            past += n;
        }
    }
    // Writes the kept end of the member at its place behind the head; the bytes between stay a
    // hole that reads as zeros.
    bool PlaceTail(uint64_t head)
    {
        const uint64_t kept = std::min<uint64_t>(past, tail.size());
        const uint64_t start = head + past - kept;
        const size_t first = static_cast<size_t>((past - kept) % tail.size());
        const size_t firstCount = static_cast<size_t>(std::min<uint64_t>(kept, tail.size() - first));
        return file.WriteAt(start, tail.data() + first, firstCount) == 0 &&
               file.WriteAt(start + firstCount, tail.data(), static_cast<size_t>(kept - firstCount)) == 0;
    }
};

CArchiveWalk::CArchiveWalk(CArchiveWalkEvents& events, const ArchiveLimits& limits, bool checkText,
                           const CCancelFlag* cancel)
    : events_(events), limits_(limits), checkText_(checkText), cancel_(cancel)
{ }

CArchiveWalk::~CArchiveWalk() = default;

// A cancellation is read from the flag each time and does not set stop_, so it ends the walk
// without a note.
bool CArchiveWalk::Stopped() const
{
    return stop_ != Stop::None || (cancel_ && cancel_->IsSet());
}

CArchiveWalk::Level& CArchiveWalk::LevelAt(int depth)
{
    while (levels_.size() <= static_cast<size_t>(depth))
        levels_.push_back(std::make_unique<Level>());
    Level& level = *levels_[static_cast<size_t>(depth)];
    level.block.resize(kBlockBytes);
    return level;
}

void CArchiveWalk::Walk(CByteStream& stream, const std::string& name)
{
    if (Stopped())
        return;
    const int depth = identifying_ + 1;
    if (depth > limits_.maxDepth) {
        events_.OnNote(name, "Archive not entered: it lies " + std::to_string(depth - 1) + " archives deep", true);
        return;
    }
    WalkStream(stream, name, depth);
}

namespace {

// libarchive undoes every compression it recognises before it looks for an archive format, and
// its tar reader takes a block of zeros for the end of an empty tar. A compressed stream is
// therefore read one layer at a time when what lies below is not an archive: several
// compressions (each layer is then a member of its own), or a first read that finds nothing.
int OneLayerFilter(const CArchiveReader& reader, CArchiveReader::Step first)
{
    if (reader.CompressionLayers() == 0)
        return -1;
    if (first == CArchiveReader::Step::End)
        return reader.OuterFilter();
    if (first == CArchiveReader::Step::Member && reader.IsRawFormat() && reader.CompressionLayers() > 1)
        return reader.OuterFilter();
    return -1;
}

} // namespace

void CArchiveWalk::WalkStream(CByteStream& stream, const std::string& prefix, int depth)
{
    CArchiveReader reader(cancel_);
    if (!reader.Open(stream)) {
        NoteDamage(reader, prefix);
        return;
    }
    ArchiveMember member;
    CArchiveReader::Step step = reader.NextMember(member);
    const int filter = OneLayerFilter(reader, step);
    if (filter < 0) {
        WalkMembers(reader, member, step, prefix, depth);
        return;
    }
    CArchiveReader layer(cancel_);
    if (!layer.Open(stream, filter)) {
        // libarchive's reader of raw data wants one byte: a stream that decodes to nothing holds
        // an empty member, as its decoder would write it.
        if (step == CArchiveReader::Step::End)
            VisitEmptyStream(prefix, depth);
        else
            NoteDamage(layer, prefix);
        return;
    }
    step = layer.NextMember(member);
    WalkMembers(layer, member, step, prefix, depth);
}

void CArchiveWalk::VisitEmptyStream(const std::string& prefix, int depth)
{
    if (Stopped())
        return;
    if (++members_ > limits_.maxMembers) {
        StopAt(Stop::Members, prefix);
        return;
    }
    Level& level = LevelAt(depth);
    MemberRead read;
    read.whole = level.file.Clear() == 0;
    const std::string member = DecompressedName(prefix);
    if (read.whole)
        IdentifyMember(level, read, prefix + " > " + member, member, depth);
    else
        events_.OnNote(prefix, "Member cannot be held in memory", true);
}

void CArchiveWalk::StopAt(Stop why, const std::string& where)
{
    // Only the first cap reached is noted; the outer levels that stop after it add nothing.
    if (stop_ != Stop::None)
        return;
    stop_ = why;
    events_.OnNote(where,
                   why == Stop::Members ? "Archive listing stopped: more than " + std::to_string(limits_.maxMembers) +
                                              " members in the file's archives"
                                        : "Archive listing stopped: more than " + std::to_string(limits_.maxBytes) +
                                              " bytes decoded from the file's archives",
                   true);
}

bool CArchiveWalk::Spend(uint64_t bytes, const std::string& where)
{
    // Bytes are counted after they are decoded, so the total can pass the cap by up to one read.
    // Reaching the cap exactly is still allowed: with a cap of 1000, the stop comes at 1001.
    bytes_ += bytes;
    if (bytes_ > limits_.maxBytes)
        StopAt(Stop::Bytes, where);
    return stop_ == Stop::None;
}

void CArchiveWalk::NoteDamage(CArchiveReader& reader, const std::string& where)
{
    // A stop asked for (a cap, a cancellation) shows as a failed read, not as damage.
    if (!Stopped() && !reader.Cancelled())
        events_.OnNote(where, "Archive cannot be read on: " + reader.ErrorText(), true);
}

void CArchiveWalk::WalkMembers(CArchiveReader& reader, ArchiveMember& member, CArchiveReader::Step step,
                               const std::string& prefix, int depth)
{
    bool listed = false;
    for (bool first = true; !Stopped(); first = false, step = reader.NextMember(member)) {
        if (step == CArchiveReader::Step::End) {
            if (!listed)
                events_.OnNote(prefix, first ? "Archive holds no members" : "Archive holds only folders", false);
            return;
        }
        if (step == CArchiveReader::Step::Failed) {
            NoteDamage(reader, prefix);
            return;
        }
        if (first && reader.IsPlainData()) {
            events_.OnNote(prefix, "Archive format that cannot be read", true);
            return;
        }
        if (++members_ > limits_.maxMembers) {
            StopAt(Stop::Members, prefix);
            return;
        }
        // Folders are not listed, as a folder walk lists none, nor an archive's own tables;
        // libarchive passes what they hold.
        if (member.type == ArchiveMember::Type::Directory || member.type == ArchiveMember::Type::Table)
            continue;
        listed = true;
        const std::string name = prefix + " > " +
                                 (reader.IsCompressedStream() ? DecompressedName(prefix) : MemberLabel(member.path));
        const bool goOn = member.regular ? VisitMember(reader, member, name, depth) : VisitEntry(reader, member, name);
        if (!goOn)
            return;
    }
}

bool CArchiveWalk::VisitEntry(CArchiveReader& reader, const ArchiveMember& member, const std::string& name)
{
    const EntryDescription entry = DescribeEntry(member);
    events_.OnEntry(name, entry.description, entry.mimeType);
    // A hard link may carry data in some formats; nothing of it is identified.
    if (!reader.Skip()) {
        NoteDamage(reader, name);
        return false;
    }
    return true;
}

bool CArchiveWalk::VisitMember(CArchiveReader& reader, const ArchiveMember& member, const std::string& name, int depth)
{
    if (member.encrypted) {
        events_.OnNote(name, "Encrypted member: its content is not read", false);
        if (!reader.Skip()) {
            NoteDamage(reader, name);
            return false;
        }
        return true;
    }
    Level& level = LevelAt(depth);
    MemberRead read = ReadMember(reader, member, name, level);
    if (Stopped())
        return false;
    if (read.failed && read.bytes == 0) {
        NoteDamage(reader, name);
        return false;
    }
    if (!read.whole && !read.failed)
        return VisitLargeMember(reader, member, read, name, depth);
    const MemberContent content = IdentifyMember(level, read, name, member.path, depth);
    if (read.failed) {
        NoteDamage(reader, name);
        return false;
    }
    if (Stopped())
        return false;
    if (content.isArchive && depth >= limits_.maxDepth) {
        events_.OnNote(name, "Archive not entered: it lies " + std::to_string(depth) + " archives deep", true);
    } else if (content.isArchive) {
        EnterNested(reader, read, name, depth);
    } else if (content.text && checkText_) {
        return CheckText(reader, *content.text, read, name, depth);
    }
    if (Stopped())
        return false;
    return read.whole || ReadPast(reader, name, depth);
}

// A member too large to hold is told from its head what it holds, and read on to its end as that
// asks (entered, checked, or read past) while its last bytes are kept. Its own rows, which need
// those bytes (libmagic reads a file's end: a gzip file's size, an ELF program's section table),
// then come from its head and its end at their places in an in-memory file of its whole size,
// before the rows of what was read on, which are held back meanwhile.
bool CArchiveWalk::VisitLargeMember(CArchiveReader& reader, const ArchiveMember& member, MemberRead& read,
                                    const std::string& name, int depth)
{
    Level& level = LevelAt(depth);
    CBufferStream head(level.file.View(), std::min(read.bytes, kHeadBytes));
    const MemberContent content = events_.PeekMember(name, member.path, head);
    level.tail.resize(static_cast<size_t>(kHeadBytes));
    level.past = 0;
    level.keeping = true;
    bool goOn = true;
    events_.HoldRows();
    if (content.isArchive && depth >= limits_.maxDepth)
        events_.OnNote(name, "Archive not entered: it lies " + std::to_string(depth) + " archives deep", true);
    else if (content.isArchive)
        EnterStreamed(reader, read, name, depth);
    else if (content.text && checkText_)
        goOn = CheckText(reader, *content.text, read, name, depth);
    if (goOn && !Stopped() && !read.whole)
        goOn = ReadPast(reader, name, depth);
    level.keeping = false;
    const bool complete = goOn && !Stopped();
    events_.ReleaseRows([&] {
        MemberRead all = read;
        all.whole = complete && level.PlaceTail(read.bytes);
        IdentifyMember(level, all, name, member.path, depth);
    });
    return goOn && !Stopped();
}

// A member is held whole when it fits what the levels above leave of the budget; one of unknown
// size is read one byte beyond that, which tells one that ends there from a longer one. Of a
// member too large, the head is read.
CArchiveWalk::MemberRead CArchiveWalk::ReadMember(CArchiveReader& reader, const ArchiveMember& member,
                                                  const std::string& name, Level& level)
{
    MemberRead read;
    if (const int error = level.file.Clear(); error != 0) {
        events_.OnNote(name, std::string("Member cannot be held in memory: ") + std::strerror(error), true);
        read.failed = true;
        return read;
    }
    const uint64_t room = kWholeMemberBudget > wholeInUse_ ? kWholeMemberBudget - wholeInUse_ : 0;
    uint64_t want = std::max(room, kHeadBytes) + 1;
    if (member.sizeKnown)
        want = member.size <= room ? member.size : std::min(member.size, kHeadBytes);
    while (read.bytes < want) {
        const int64_t got = reader.Read(level.block.data(),
                                        static_cast<size_t>(std::min<uint64_t>(level.block.size(), want - read.bytes)));
        if (got < 0) {
            read.failed = true;
            return read;
        }
        if (got == 0) {
            read.whole = true;
            break;
        }
        if (level.file.Append(level.block.data(), static_cast<size_t>(got)) != 0) {
            events_.OnNote(name, "Member cannot be held in memory: out of memory", true);
            read.failed = true;
            return read;
        }
        read.bytes += static_cast<uint64_t>(got);
        if (!Spend(static_cast<uint64_t>(got), name))
            return read;
    }
    if (member.sizeKnown && read.bytes == member.size)
        read.whole = true;
    return read;
}

MemberContent CArchiveWalk::IdentifyMember(Level& level, const MemberRead& read, const std::string& name,
                                           const std::string& memberPath, int depth)
{
    const int outer = identifying_;
    identifying_ = depth;
    MemberContent content;
    if (read.whole) {
        CMemoryFileStream stream(level.file);
        content = events_.OnMember(name, memberPath, stream);
    } else {
        CBufferStream stream(level.file.View(), std::min(read.bytes, kHeadBytes));
        content = events_.OnMember(name, memberPath, stream);
    }
    identifying_ = outer;
    return content;
}

void CArchiveWalk::EnterNested(CArchiveReader& reader, MemberRead& read, const std::string& name, int depth)
{
    if (!read.whole) {
        EnterStreamed(reader, read, name, depth);
        return;
    }
    Level& level = LevelAt(depth);
    wholeInUse_ += read.bytes;
    CBufferStream stream(level.file.View(), read.bytes);
    WalkStream(stream, name, depth + 1);
    wholeInUse_ -= read.bytes;
}

// Too large to hold: the archive inside reads the head, then the member on from here. Whether it
// is read one compression at a time is told from the head.
void CArchiveWalk::EnterStreamed(CArchiveReader& reader, MemberRead& read, const std::string& name, int depth)
{
    Level& level = LevelAt(depth);
    const unsigned char* head = level.file.View();
    int filter = -1;
    {
        CBufferStream start(head, read.bytes);
        CArchiveReader probe(cancel_);
        ArchiveMember first;
        if (probe.Open(start))
            filter = OneLayerFilter(probe, probe.NextMember(first));
    }
    bool headGiven = false;
    const auto pull = [&](const void*& data) -> int64_t {
        if (!headGiven) {
            headGiven = true;
            data = head;
            return static_cast<int64_t>(read.bytes);
        }
        const int64_t got = reader.Read(level.block.data(), level.block.size());
        if (got < 0 || (got > 0 && !Spend(static_cast<uint64_t>(got), name)))
            return -1;
        if (got == 0)
            read.whole = true;
        level.Keep(level.block.data(), static_cast<size_t>(got));
        data = level.block.data();
        return got;
    };
    CArchiveReader nested(cancel_);
    if (!nested.Open(pull, filter)) {
        NoteDamage(nested, name);
        return;
    }
    ArchiveMember member;
    const CArchiveReader::Step step = nested.NextMember(member);
    WalkMembers(nested, member, step, name, depth + 1);
}

bool CArchiveWalk::CheckText(CArchiveReader& reader, TextEncoding encoding, const MemberRead& read,
                             const std::string& name, int depth)
{
    Level& level = LevelAt(depth);
    CTextCheck check(encoding);
    if (read.bytes > 0)
        check.Feed(level.file.View(), static_cast<size_t>(read.bytes));
    bool complete = true;
    if (!read.whole) {
        for (;;) {
            const int64_t got = reader.Read(level.block.data(), level.block.size());
            if (got <= 0) {
                complete = got == 0;
                break;
            }
            check.Feed(level.block.data(), static_cast<size_t>(got));
            level.Keep(level.block.data(), static_cast<size_t>(got));
            if (!Spend(static_cast<uint64_t>(got), name)) {
                complete = false;
                break;
            }
        }
    }
    TextCheckResult result = check.Finish();
    result.complete = complete && !Stopped();
    events_.OnTextChecked(name, result);
    if (!complete && !Stopped()) {
        NoteDamage(reader, name);
        return false;
    }
    return !Stopped();
}

// What is left of a member is passed: jumped over where the format allows it, else decoded
// block by block, so that every decoded byte counts against the cap and a cancellation stops
// even a huge member at once.
bool CArchiveWalk::ReadPast(CArchiveReader& reader, const std::string& name, int depth)
{
    Level& level = LevelAt(depth);
    // The end of a member whose last bytes are kept must be read.
    if (!level.keeping && reader.SkipIsCheap() && reader.Skip())
        return true;
    for (;;) {
        const int64_t got = reader.Read(level.block.data(), level.block.size());
        if (got == 0)
            return true;
        if (got < 0) {
            NoteDamage(reader, name);
            return false;
        }
        level.Keep(level.block.data(), static_cast<size_t>(got));
        if (!Spend(static_cast<uint64_t>(got), name))
            return false;
    }
}
