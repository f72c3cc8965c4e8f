// libFuzzer target over the archive walk: any bytes read as an archive through libarchive, each
// member taken for an archive again (so that every format is tried at every depth) or for a
// text to check, alternately, under small caps. Beyond the sanitizers it checks what the walk
// promises: it ends, it never decodes more than its cap allows past one read, it meets no more
// members than its cap, and no name nests deeper than its depth limit.

#include "engine/BufferStream.h"
#include "engine/archive/ArchiveWalk.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "archive_fuzz: %s\n", what);
        std::abort();
    }
}

constexpr uint64_t kMaxBytes = 16 << 20;
constexpr uint64_t kMaxMembers = 200;

class CEvents : public CArchiveWalkEvents {
public:
    MemberContent OnMember(const std::string& name, const std::string&, CByteStream& head) override
    {
        CheckDepth(name);
        // Read the head as the magic library would: all of it, in pieces.
        std::vector<unsigned char> buffer(4096);
        uint64_t got = 0;
        for (uint64_t offset = 0; offset < head.GetSize(); offset += got)
            if (!head.Read(offset, buffer.size(), buffer.data(), got) || got == 0)
                break;
        ++members_;
        MemberContent content;
        content.isArchive = members_ % 3 != 0;
        if (members_ % 3 == 0)
            content.text = TextEncoding::Utf8;
        return content;
    }
    MemberContent PeekMember(const std::string& name, const std::string& path, CByteStream& head) override
    {
        return OnMember(name, path, head);
    }
    void HoldRows() override { ++holds_; }
    void ReleaseRows(const std::function<void()>& before) override
    {
        Check(holds_ > 0, "rows released that were not held");
        --holds_;
        before();
    }
    void OnEntry(const std::string& name, const std::string& description, const std::string&) override
    {
        CheckDepth(name);
        Check(!description.empty(), "an entry without a description");
    }
    void OnNote(const std::string& name, const std::string& text, bool) override
    {
        CheckDepth(name);
        Check(!text.empty(), "a note without text");
    }
    void OnTextChecked(const std::string& name, const TextCheckResult&) override { CheckDepth(name); }
    int Holds() const { return holds_; }

private:
    static void CheckDepth(const std::string& name)
    {
        int depth = 0;
        for (size_t at = name.find(" > "); at != std::string::npos; at = name.find(" > ", at + 3))
            ++depth;
        Check(depth <= ArchiveLimits().maxDepth, "a name nested deeper than the limit");
    }
    uint64_t members_ = 0;
    int holds_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ArchiveLimits limits;
    limits.maxBytes = kMaxBytes;
    limits.maxMembers = kMaxMembers;
    CEvents events;
    CArchiveWalk walk(events, limits, true, nullptr);
    CBufferStream stream(data, size);
    walk.Walk(stream, "fuzz");
    Check(walk.MembersMet() <= kMaxMembers + 1, "more members than the cap");
    Check(events.Holds() == 0, "rows held and never released");
    // One read may overshoot the cap by what it asked for, a member's head at most.
    Check(walk.BytesDecoded() <= kMaxBytes + CArchiveWalk::kHeadBytes + 1, "more bytes than the cap");
    return 0;
}
