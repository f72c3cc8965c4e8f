/*
 * Walks an archive and the archives inside it, depth first, and reports each regular member that
 * it can read to events_. WalkReader loops over the members of one reader; VisitMember reads a
 * member's head, passes it to OnMember and lets the answer decide whether the member is entered,
 * checked as text or passed over. EnterNested opens a second reader on the member and calls
 * WalkReader again one level deeper. The member and byte counts and stop_ are shared by all
 * levels, so a cap reached deep inside ends the outer loops as well. Each level has buffers of its
 * own, since the outer ones stay in use during the recursion.
 */
#include "engine/archive/ArchiveWalk.h"

#include "engine/BufferStream.h"
#include "engine/archive/ArchiveReader.h"

#include <algorithm>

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

// What each level of nesting keeps for itself: a member's head, and the block a member that is
// read on as a stream hands to the archive inside it, which libarchive may still point into
// while the level below reads.
struct CArchiveWalk::Level {
    // May be longer than what it holds, since it is reused from member to member; HeadRead::bytes
    // tells how much of it is valid. EnterNested also keeps a whole member in it.
    std::vector<unsigned char> head;
    std::vector<unsigned char> block;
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

// Levels are held by pointer, so references to an outer level's buffers stay valid when a deeper
// call makes the list grow. Walk starts at depth 1, which leaves slot 0 unused.
CArchiveWalk::Level& CArchiveWalk::LevelAt(int depth)
{
    while (levels_.size() <= static_cast<size_t>(depth))
        levels_.push_back(std::make_unique<Level>());
    return *levels_[static_cast<size_t>(depth)];
}

void CArchiveWalk::Walk(CByteStream& stream, const std::string& name)
{
    if (Stopped())
        return;
    CArchiveReader reader(cancel_);
    if (!reader.Open(stream)) {
        NoteDamage(reader, name);
        return;
    }
    WalkReader(reader, name, 1);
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

void CArchiveWalk::WalkReader(CArchiveReader& reader, const std::string& prefix, int depth)
{
    for (bool first = true; !Stopped(); first = false) {
        ArchiveMember member;
        const CArchiveReader::Step step = reader.NextMember(member);
        if (step == CArchiveReader::Step::End)
            return;
        if (step == CArchiveReader::Step::Failed) {
            NoteDamage(reader, prefix);
            return;
        }
        // The format is known only once a header has been read, hence the test on the first
        // member. It comes before the count, so unreadable content uses up none of the member cap.
        if (first && reader.IsPlainData()) {
            events_.OnNote(prefix, "Archive format that cannot be read", true);
            return;
        }
        // Folders and links count as well. With a cap of 3, the fourth header stops the walk.
        if (++members_ > limits_.maxMembers) {
            StopAt(Stop::Members, prefix);
            return;
        }
        // The one member of a compressed stream is named after the stream itself: "notes.txt.gz"
        // gives "notes.txt.gz > notes.txt".
        const std::string name = prefix + " > " +
                                 (reader.IsCompressedStream() ? DecompressedName(prefix) : MemberLabel(member.path));
        // Folders, links and devices hold nothing to identify, and libarchive passes their data.
        if (member.regular && !VisitMember(reader, member, name, depth))
            return;
    }
}

// Returns false when the archive that holds the member cannot be read on or the walk has stopped,
// which ends WalkReader's loop; true moves on to the next member.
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
    std::vector<unsigned char>& head = LevelAt(depth).head;
    HeadRead read = ReadHead(reader, member, name, head);
    // Comes before OnMember, so a head cut short by a cap or a cancellation is not reported as a
    // member.
    if (Stopped())
        return false;
    // A failure after some bytes still lets the member be identified from them; the damage is
    // noted after OnMember.
    if (read.failed && read.bytes == 0) {
        NoteDamage(reader, name);
        return false;
    }
    CBufferStream stream(head.data(), read.bytes);
    const MemberContent content = events_.OnMember(name, member.path, stream);
    if (read.failed) {
        NoteDamage(reader, name);
        return false;
    }
    // With maxDepth 2, an archive found as a member at depth 2 is noted but not opened.
    if (content.isArchive && depth >= limits_.maxDepth) {
        events_.OnNote(name, "Archive not entered: it lies " + std::to_string(depth) + " archives deep", true);
    } else if (content.isArchive) {
        // read goes in by reference: EnterNested sets read.whole when it has used up the member,
        // and the last line here then has nothing left to pass.
        EnterNested(reader, member, content.seeks, read, name, depth);
    } else if (content.text && checkText_) {
        // CheckText reads the member to its end itself, so ReadPast is not needed after it.
        return CheckText(reader, *content.text, read, name, depth);
    }
    if (Stopped())
        return false;
    return read.whole || ReadPast(reader, name, depth);
}

CArchiveWalk::HeadRead CArchiveWalk::ReadHead(CArchiveReader& reader, const ArchiveMember& member,
                                              const std::string& name, std::vector<unsigned char>& head)
{
    HeadRead read;
    // One byte more than the head tells a member of unknown size that ends there from a longer
    // one. A size taken from the archive only ever shortens the read.
    const uint64_t want = member.sizeKnown ? std::min(member.size, kHeadBytes) : kHeadBytes + 1;
    // The buffer only grows here, so members of the same level share one allocation.
    if (head.size() < want)
        head.resize(static_cast<size_t>(want));
    while (read.bytes < want) {
        const int64_t got = reader.Read(head.data() + read.bytes, static_cast<size_t>(want - read.bytes));
        if (got < 0) {
            read.failed = true;
            return read;
        }
        // An end before the wanted count makes the member whole, even if the archive declared a
        // larger size.
        if (got == 0) {
            read.whole = true;
            break;
        }
        read.bytes += static_cast<uint64_t>(got);
        if (!Spend(static_cast<uint64_t>(got), name))
            return read;
    }
    // A member of known size is complete once that many bytes are in, without a further read to
    // see its end. One of size 0 skips the loop and gets here with no bytes.
    if (member.sizeKnown && member.size <= kHeadBytes)
        read.whole = true;
    return read;
}

void CArchiveWalk::EnterNested(CArchiveReader& reader, const ArchiveMember& member, bool seeks, HeadRead& read,
                               const std::string& name, int depth)
{
    std::vector<unsigned char>& head = LevelAt(depth).head;
    // Held whole when its format seeks (7-Zip, a zip's central directory) and it fits; the
    // rest of the member is then read right here.
    if (!read.whole && seeks && member.sizeKnown && member.size <= kWholeMemberBudget - wholeInUse_) {
        // Resizing keeps the head already read, and the loop below appends to it. If, say, 60 of a
        // budget of 100 were in use, a member of 50 would not get here and would be read as a
        // stream.
        head.resize(static_cast<size_t>(member.size));
        while (read.bytes < member.size) {
            const int64_t got = reader.Read(head.data() + read.bytes, static_cast<size_t>(member.size - read.bytes));
            if (got < 0) {
                NoteDamage(reader, name);
                // Makes VisitMember return true without another read of this member, so the outer
                // archive goes on to its next one.
                read.whole = true; // nothing more can be read of it
                return;
            }
            if (got == 0)
                break;
            read.bytes += static_cast<uint64_t>(got);
            // read.whole stays false here, but the cap has set stop_, which VisitMember tests
            // before it looks at read.whole.
            if (!Spend(static_cast<uint64_t>(got), name))
                return;
        }
        read.whole = true;
    }
    CArchiveReader nested(cancel_);
    if (read.whole) {
        // Only a member that passed the budget test above can be longer than kHeadBytes here. The
        // sum in wholeInUse_ thus stays within the budget, and the subtraction in that test cannot
        // wrap.
        const uint64_t held = read.bytes > kHeadBytes ? read.bytes : 0;
        wholeInUse_ += held;
        CBufferStream stream(head.data(), read.bytes);
        if (nested.Open(stream))
            WalkReader(nested, name, depth + 1);
        else
            NoteDamage(nested, name);
        // Given back only after the nested walk, so archives held at several depths at once add
        // up, while neighbours take turns.
        wholeInUse_ -= held;
        return;
    }
    // Too large to hold: the archive inside reads the head, then the member on from here.
    std::vector<unsigned char>& block = LevelAt(depth).block;
    block.resize(kBlockBytes);
    bool headGiven = false;
    const auto pull = [&](const void*& data) -> int64_t {
        // The first call hands over the bytes that ReadHead took from the member; they were
        // counted by Spend then and are not counted again.
        if (!headGiven) {
            headGiven = true;
            data = head.data();
            return static_cast<int64_t>(read.bytes);
        }
        // Each call overwrites the previous block, which PullFunction allows because a block has
        // to last only until the next call.
        const int64_t got = reader.Read(block.data(), block.size());
        // A cap looks like a failed read to the nested reader; NoteDamage keeps quiet about it
        // because stop_ is set.
        if (got < 0 || (got > 0 && !Spend(static_cast<uint64_t>(got), name)))
            return -1;
        // Records that the outer member has been read to its end, so VisitMember does not try to
        // pass the rest.
        if (got == 0)
            read.whole = true;
        data = block.data();
        return got;
    };
    if (nested.Open(pull))
        WalkReader(nested, name, depth + 1);
    else
        NoteDamage(nested, name);
}

bool CArchiveWalk::CheckText(CArchiveReader& reader, TextEncoding encoding, const HeadRead& read,
                             const std::string& name, int depth)
{
    CTextCheck check(encoding);
    // The head must go in first, as the check counts offsets and lines from the member's first
    // byte.
    check.Feed(LevelAt(depth).head.data(), static_cast<size_t>(read.bytes));
    bool complete = true;
    if (!read.whole) {
        std::vector<unsigned char>& block = LevelAt(depth).block;
        block.resize(kBlockBytes);
        for (;;) {
            const int64_t got = reader.Read(block.data(), block.size());
            if (got <= 0) {
                complete = got == 0;
                break;
            }
            check.Feed(block.data(), static_cast<size_t>(got));
            if (!Spend(static_cast<uint64_t>(got), name)) {
                complete = false;
                break;
            }
        }
    }
    TextCheckResult result = check.Finish();
    // Set here because the check sees only the bytes it was fed and cannot tell that reading broke
    // off.
    result.complete = complete && !Stopped();
    events_.OnTextChecked(name, result);
    // The partial result has been reported by now; false then ends the walk of this archive, since
    // its reader failed.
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
    // Bytes jumped over are not decoded and do not count against the cap. If the jump fails, the
    // loop below tries to read on and notes the damage if that fails too.
    if (reader.SkipIsCheap() && reader.Skip())
        return true;
    // The nested reader that may have pointed into this block is gone by now, so the block can be
    // reused.
    std::vector<unsigned char>& block = LevelAt(depth).block;
    block.resize(kBlockBytes);
    for (;;) {
        const int64_t got = reader.Read(block.data(), block.size());
        if (got == 0)
            return true;
        if (got < 0) {
            NoteDamage(reader, name);
            return false;
        }
        if (!Spend(static_cast<uint64_t>(got), name))
            return false;
    }
}
