#pragma once
// The members of an archive, and of the archives inside it, handed one by one to whoever
// identifies them and keeps the rows. A member is read in memory, into an in-memory file: whole
// when it fits the walk's budget, so that its identification reads it as a file of its own
// (libmagic's tests that read a file's end or seek in it included); of a larger one its first and
// last bytes (as many as libmagic looks at at either end), its rows coming once its end is read.
// A member that is an archive itself is entered, from memory when it was held whole, else read on
// as a stream; a text member can be checked to its end; the rest of
// every member is read past. A compressed stream is read one compression at a time where the
// layers below are no archive, so that each layer is a member of its own. Links, devices and
// pipes are rows that say what they are; an archive that yields nothing to list says so. What
// one file's archives may expand to is capped in decoded bytes and in members, and nesting is
// capped in depth; a walk that meets a cap stops with one row saying so. Names are
// "archive.zip > folder/member", one " > " per archive entered.

#include "engine/TextCheck.h"
#include "engine/archive/ArchiveReader.h"
#include "support/CancelFlag.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CByteStream;

struct ArchiveLimits {
    // Decoded bytes and members met in one file's archives, the nested ones included.
    uint64_t maxBytes = uint64_t{1} << 30;
    uint64_t maxMembers = 100000;
    // Archives one inside the other; the file's own archive is the first.
    int maxDepth = 8;
};

// What the identification of a member found.
struct MemberContent {
    bool isArchive = false;
    std::optional<TextEncoding> text;
};

class CArchiveWalkEvents {
public:
    virtual ~CArchiveWalkEvents() = default;
    // Identifies a member and adds its rows. memberPath is the member's name inside its archive.
    // The stream holds the member through the descriptor of an in-memory file: all of it, or, for
    // a member too large to hold, its head and its end at their places with a hole between; only
    // when its end could not be read, its first bytes in memory.
    virtual MemberContent OnMember(const std::string& name, const std::string& memberPath, CByteStream& content) = 0;
    // What a member too large to hold is, told from its first bytes, without adding rows.
    virtual MemberContent PeekMember(const std::string& name, const std::string& memberPath, CByteStream& head) = 0;
    // Rows added after HoldRows are kept back until the matching ReleaseRows, which first runs
    // before (whose rows come first) and then adds them. Holds nest.
    virtual void HoldRows() = 0;
    virtual void ReleaseRows(const std::function<void()>& before) = 0;
    // A member that holds no data to identify: a link, a device, a pipe, described as libmagic
    // describes such a file, with its "inode/" type.
    virtual void OnEntry(const std::string& name, const std::string& description, const std::string& mimeType) = 0;
    // A row that is not an identification: an encrypted member (not a message), a limit met, a
    // damaged archive (messages).
    virtual void OnNote(const std::string& name, const std::string& text, bool isMessage) = 0;
    virtual void OnTextChecked(const std::string& name, const TextCheckResult& result) = 0;
};

class CArchiveWalk {
public:
    // The bytes of a member too large to hold that its identification gets: what libmagic reads
    // of a file's start.
    static constexpr uint64_t kHeadBytes = 7 * 1024 * 1024;
    // The bytes of members held whole in memory at once, over all levels of one walk.
    static constexpr uint64_t kWholeMemberBudget = 64 * 1024 * 1024;

    // Neither the events nor the cancel flag (which may be null) are owned.
    CArchiveWalk(CArchiveWalkEvents& events, const ArchiveLimits& limits, bool checkText, const CCancelFlag* cancel);
    ~CArchiveWalk();
    CArchiveWalk(const CArchiveWalk&) = delete;
    CArchiveWalk& operator=(const CArchiveWalk&) = delete;

    // Lists the archive or compressed stream in stream (open, random access) under name, after
    // the rows of the item it is. Several archives of one file share the walk and its caps.
    void Walk(CByteStream& stream, const std::string& name);
    // A cap was met (or the job cancelled): later archives of the file add nothing.
    bool Stopped() const;
    uint64_t BytesDecoded() const { return bytes_; }
    uint64_t MembersMet() const { return members_; }

private:
    enum class Stop { None, Members, Bytes };
    struct Level;

    struct MemberRead {
        uint64_t bytes = 0;
        bool whole = false;
        bool failed = false;
    };

    void WalkStream(CByteStream& stream, const std::string& prefix, int depth);
    void WalkMembers(CArchiveReader& reader, ArchiveMember& member, CArchiveReader::Step step,
                     const std::string& prefix, int depth);
    bool VisitMember(CArchiveReader& reader, const ArchiveMember& member, const std::string& name, int depth);
    void VisitEmptyStream(const std::string& prefix, int depth);
    bool VisitLargeMember(CArchiveReader& reader, const ArchiveMember& member, MemberRead& read,
                          const std::string& name, int depth);
    bool VisitEntry(CArchiveReader& reader, const ArchiveMember& member, const std::string& name);
    MemberRead ReadMember(CArchiveReader& reader, const ArchiveMember& member, const std::string& name, Level& level);
    MemberContent IdentifyMember(Level& level, const MemberRead& read, const std::string& name,
                                 const std::string& memberPath, int depth);
    void EnterNested(CArchiveReader& reader, MemberRead& read, const std::string& name, int depth);
    void EnterStreamed(CArchiveReader& reader, MemberRead& read, const std::string& name, int depth);
    bool CheckText(CArchiveReader& reader, TextEncoding encoding, const MemberRead& read, const std::string& name,
                   int depth);
    bool ReadPast(CArchiveReader& reader, const std::string& name, int depth);
    // Counts decoded bytes; false once the cap is met.
    bool Spend(uint64_t bytes, const std::string& where);
    void StopAt(Stop why, const std::string& where);
    Level& LevelAt(int depth);
    void NoteDamage(CArchiveReader& reader, const std::string& where);

    CArchiveWalkEvents& events_;
    const ArchiveLimits limits_;
    const bool checkText_;
    const CCancelFlag* cancel_;
    std::vector<std::unique_ptr<Level>> levels_;
    uint64_t bytes_ = 0;
    uint64_t members_ = 0;
    uint64_t wholeInUse_ = 0;
    // The depth of the member being identified: an archive met inside it (a resource of an image
    // that is a member) is walked below it.
    int identifying_ = 0;
    Stop stop_ = Stop::None;
};

// What a member that holds no data is, in libmagic's words for such a file ("symbolic link to
// TARGET", "fifo (named pipe)"), with its MIME type; an empty description for a plain file or a
// folder.
struct EntryDescription {
    std::string description;
    std::string mimeType;
};
EntryDescription DescribeEntry(const ArchiveMember& member);

// The name of the one member of a compressed stream: the stream's name without its
// compression suffix ("notes.txt.gz" holds "notes.txt", "logs.tgz" holds "logs.tar").
std::string DecompressedName(const std::string& streamName);
