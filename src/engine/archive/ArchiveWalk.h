#pragma once
// The members of an archive, and of the archives inside it, handed one by one to whoever
// identifies them and keeps the rows. A member is read in memory: its first bytes (as many as
// libmagic looks at) go to the identification; a member that is an archive itself is entered,
// held whole in memory when its format must seek and it fits the walk's budget, else read on
// as a stream; a text member can be checked to its end; the rest of every
// member is read past. What one file's archives may expand to is capped in decoded bytes and
// in members, and nesting is capped in depth; a walk that meets a cap stops with one row
// saying so. Names are "archive.zip > folder/member", one " > " per archive entered.

#include "engine/TextCheck.h"
#include "support/CancelFlag.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CArchiveReader;
class CByteStream;
struct ArchiveMember;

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
    // An archive whose format must seek: held whole in memory when it fits the budget.
    bool seeks = false;
    std::optional<TextEncoding> text;
};

class CArchiveWalkEvents {
public:
    virtual ~CArchiveWalkEvents() = default;
    // Identifies a member from the stream of its first bytes (all of them for a small member)
    // and adds its rows. memberPath is the member's name inside its archive.
    virtual MemberContent OnMember(const std::string& name, const std::string& memberPath, CByteStream& head) = 0;
    // A row that is not an identification: an encrypted member (not a message), a limit met, a
    // damaged archive (messages).
    virtual void OnNote(const std::string& name, const std::string& text, bool isMessage) = 0;
    virtual void OnTextChecked(const std::string& name, const TextCheckResult& result) = 0;
};

class CArchiveWalk {
public:
    // The bytes of a member handed to its identification: what libmagic reads of a file.
    static constexpr uint64_t kHeadBytes = 7 * 1024 * 1024;
    // Members beyond their head held whole in memory at once, over all levels of one walk.
    static constexpr uint64_t kWholeMemberBudget = 32 * 1024 * 1024;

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
    struct HeadRead {
        uint64_t bytes = 0;
        bool whole = false;
        bool failed = false;
    };

    void WalkReader(CArchiveReader& reader, const std::string& prefix, int depth);
    bool VisitMember(CArchiveReader& reader, const ArchiveMember& member, const std::string& name, int depth);
    HeadRead ReadHead(CArchiveReader& reader, const ArchiveMember& member, const std::string& name,
                      std::vector<unsigned char>& head);
    void EnterNested(CArchiveReader& reader, const ArchiveMember& member, bool seeks, HeadRead& head,
                     const std::string& name, int depth);
    bool CheckText(CArchiveReader& reader, TextEncoding encoding, const HeadRead& head, const std::string& name,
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
    Stop stop_ = Stop::None;
};

// The name of the one member of a compressed stream: the stream's name without its
// compression suffix ("notes.txt.gz" holds "notes.txt", "logs.tgz" holds "logs.tar").
std::string DecompressedName(const std::string& streamName);
