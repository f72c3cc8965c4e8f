// Archives made to hurt: each must end within its caps with one row saying why it stopped,
// never reading more than the caps allow, also under the sanitizers. And a cancellation stops
// inside a large archive, keeping the rows so far.

#include "engine/AnalysisFixture.h"

#include "common/ArchiveFixtures.h"
#include "results/ListItemData.h"

#include <cstdio>
#include <filesystem>
#include <functional>

namespace {

// One ustar header; sizeField replaces the octal size (for sizes that octal cannot hold).
std::string TarHeader(const std::string& name, uint64_t size, const std::string& sizeField = {})
{
    std::string header(512, '\0');
    header.replace(0, std::min<size_t>(name.size(), 100), name.substr(0, 100));
    header.replace(100, 8, "0000644", 8);
    header.replace(108, 8, "0000000", 8);
    header.replace(116, 8, "0000000", 8);
    char octal[13];
    std::snprintf(octal, sizeof octal, "%011llo", static_cast<unsigned long long>(size));
    header.replace(124, 12, sizeField.empty() ? std::string(octal, 12) : sizeField);
    header.replace(136, 12, "00000000000", 12);
    header[156] = '0';
    header.replace(257, 8,
                   std::string("ustar\0"
                               "00",
                               8));
    header.replace(148, 8, "        ");
    unsigned sum = 0;
    for (unsigned char c : header)
        sum += c;
    char checksum[8];
    std::snprintf(checksum, sizeof checksum, "%06o", sum);
    header.replace(148, 7, std::string(checksum, 7));
    return header;
}

std::string TarMember(const std::string& name, const std::string& data)
{
    std::string member = TarHeader(name, data.size()) + data;
    member.resize((member.size() + 511) / 512 * 512, '\0');
    return member;
}

// Writes a tar of `count` members through zstd, so that the huge archive never lies on disk.
bool WriteCompressedTar(const std::string& path, size_t count, const std::string& data)
{
    FILE* pipe = ::popen(("zstd -q -1 -f -o '" + path + "'").c_str(), "w");
    if (!pipe)
        return false;
    char name[32];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "member%07zu.txt", i);
        const std::string member = TarMember(name, data);
        std::fwrite(member.data(), 1, member.size(), pipe);
    }
    std::fwrite(std::string(1024, '\0').data(), 1, 1024, pipe);
    return ::pclose(pipe) == 0;
}

size_t Depth(const std::string& name)
{
    size_t depth = 0;
    for (size_t at = name.find(" > "); at != std::string::npos; at = name.find(" > ", at + 3))
        ++depth;
    return depth;
}

struct HostileCase {
    const char* name;
    const char* tool; // needed to build it
    std::function<std::string(CTempFolder&)> build; // returns the archive's path
    ArchiveLimits limits;
    const char* lastRow; // how the last row's description starts
};

void PrintTo(const HostileCase& c, std::ostream* out)
{
    *out << c.name;
}

ArchiveLimits Limits(uint64_t bytes, uint64_t members)
{
    ArchiveLimits limits;
    limits.maxBytes = bytes;
    limits.maxMembers = members;
    return limits;
}

std::string ZipBomb(CTempFolder& folder)
{
    RunIn(folder.Root(), "head -c 268435456 /dev/zero > zeros && zip -q -X bomb.zip zeros && rm zeros");
    return folder.Path("bomb.zip");
}

std::string NestedZipBomb(CTempFolder& folder)
{
    ZipBomb(folder);
    RunIn(folder.Root(), "for i in $(seq 1 16); do cp bomb.zip b$i.zip; done && zip -q -X nested.zip b*.zip");
    return folder.Path("nested.zip");
}

std::string DeepZip(CTempFolder& folder)
{
    RunIn(folder.Root(), "echo deep > l0 && for i in $(seq 1 42); do zip -q -X l$i.zip l$((i - 1))* && "
                         "rm l$((i - 1))*; done");
    return folder.Path("l42.zip");
}

std::string HugeClaim(CTempFolder& folder)
{
    // 2^63 in the base-256 size form: a marker byte, then the value in big-endian order.
    std::string size(12, '\0');
    size[0] = static_cast<char>(0x80);
    size[4] = static_cast<char>(0x80);
    return folder.Write("huge.tar", TarHeader("huge.bin", 0, size) + std::string(4096, 'A'));
}

std::string Truncated(CTempFolder& folder)
{
    std::string tar = TarMember("first.txt", "the first member is whole\n");
    std::string noise;
    for (uint32_t i = 0, x = 12345; i < 300000; ++i)
        noise.push_back(static_cast<char>((x = x * 1103515245 + 12345) >> 24));
    tar += TarMember("second.bin", noise) + std::string(1024, '\0');
    folder.Write("whole.tar", tar);
    RunIn(folder.Root(), "gzip -c whole.tar | head -c 100000 > cut.tar.gz");
    return folder.Path("cut.tar.gz");
}

std::string MillionEmpty(CTempFolder& folder)
{
    WriteCompressedTar(folder.Path("million.tar.zst"), 1000000, "");
    return folder.Path("million.tar.zst");
}

const HostileCase kHostile[] = {
    // A flat bomb's member is decoded only as far as its identification reads; the rest is
    // jumped over, so a cap below that shows it.
    {"zip_bomb", "zip", ZipBomb, Limits(4 << 20, 100000), "Archive listing stopped: more than 4194304 bytes"},
    {"nested_zip_bomb", "zip", NestedZipBomb, Limits(8 << 20, 100000),
     "Archive listing stopped: more than 8388608 bytes"},
    {"zip_42_deep", "zip", DeepZip, Limits(1 << 30, 100000), "Archive not entered: it lies 8 archives deep"},
    {"size_of_2_to_the_63", "tar", HugeClaim, Limits(1 << 30, 100000), "Archive cannot be read on"},
    {"truncated_stream", "gzip", Truncated, Limits(1 << 30, 100000), "Archive cannot be read on"},
    {"million_empty_members", "zstd", MillionEmpty, Limits(1 << 30, 1000),
     "Archive listing stopped: more than 1000 members"},
};

class HostileArchive : public ::testing::TestWithParam<HostileCase> {
protected:
    CTempFolder folder_;
    CAnalysisRig rig_;
};

INSTANTIATE_TEST_SUITE_P(Cases, HostileArchive, ::testing::ValuesIn(kHostile),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_P(HostileArchive, EndsWithinItsCapsWithARowThatSaysWhy)
{
    const HostileCase& hostile = GetParam();
    ASSERT_TRUE(rig_.loaded);
    if (!HaveTool(hostile.tool))
        GTEST_SKIP() << hostile.tool << " is not installed";
    const std::string path = hostile.build(folder_);
    ASSERT_TRUE(std::filesystem::exists(path));
    rig_.options.lookInsideArchives = true;
    rig_.options.archiveLimits = hostile.limits;
    rig_.host.RunPathList({path}, false);

    const std::vector<RowValue> rows = rig_.Rows();
    ASSERT_GE(rows.size(), 2u);
    const RowValue& last = rows.back();
    // A row about the file's own archive is the file's message, not a member's.
    const bool aboutMember = last.texts[0].find(" > ") != std::string::npos;
    EXPECT_EQ(last.kind, kRowKindMessage | (aboutMember ? kRowKindArchiveMember : 0)) << ::testing::PrintToString(last);
    EXPECT_EQ(last.texts[1].rfind(hostile.lastRow, 0), 0u) << last.texts[1];
    size_t members = 0;
    for (const RowValue& row : rows) {
        EXPECT_LE(Depth(row.texts[0]), static_cast<size_t>(hostile.limits.maxDepth)) << row.texts[0];
        members += (row.kind & kRowKindArchiveMember) != 0;
    }
    EXPECT_LE(members, hostile.limits.maxMembers + 1); // the members, and the row of the cap
}

// A member's name is only shown: one that climbs out of the folder or names a system path
// is listed as it stands and nothing is written anywhere.
TEST(HostileArchiveNames, NamesThatClimbOutAreListedAndNothingIsWritten)
{
    CTempFolder folder;
    CAnalysisRig rig;
    ASSERT_TRUE(rig.loaded);
    const std::string inner = folder.MakeDirectory("deep/down");
    const std::string path = folder.Write("deep/down/climb.tar",
                                          TarMember("../../escape.sh", kSampleScriptText) +
                                              TarMember("/tmp/vemorin-absolute-member.sh", kSampleScriptText) +
                                              std::string(1024, '\0'));
    rig.options.lookInsideArchives = true;
    rig.host.RunPathList({path}, false);
    const std::vector<RowValue> rows = rig.Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].texts[0], "climb.tar > ../../escape.sh");
    EXPECT_EQ(rows[1].texts[2], "text/x-shellscript");
    EXPECT_EQ(rows[2].texts[0], "climb.tar > /tmp/vemorin-absolute-member.sh");
    EXPECT_FALSE(std::filesystem::exists(folder.Path("escape.sh")));
    EXPECT_FALSE(std::filesystem::exists("/tmp/vemorin-absolute-member.sh"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(inner), std::filesystem::directory_iterator()), 1);
}

// Stops the job once the list holds enough rows, from the thread that adds them.
class CCancelAfterRows : public CResultListEvents {
public:
    CCancelAfterRows(CAnalysisHost& host, int rows) : host_(host), rows_(rows) { }
    void OnRowsInserted(CResultList& list, int, int) override
    {
        if (list.GetItemCount() >= rows_)
            host_.CancelFlag().Set();
    }

private:
    CAnalysisHost& host_;
    int rows_;
};

TEST(ArchiveCancellation, StopsInsideALargeArchiveAndKeepsTheRowsSoFar)
{
    if (!HaveTool("zstd"))
        GTEST_SKIP() << "zstd is not installed";
    CTempFolder folder;
    CAnalysisRig rig;
    ASSERT_TRUE(rig.loaded);
    constexpr size_t kMembers = 20000;
    ASSERT_TRUE(WriteCompressedTar(folder.Path("large.tar.zst"), kMembers, "a line of text\n"));
    CCancelAfterRows cancel(rig.host, 100);
    rig.list.SetEvents(&cancel);
    rig.options.lookInsideArchives = true;
    rig.host.RunPathList({folder.Path("large.tar.zst"), folder.Path("large.tar.zst")}, false);
    rig.list.SetEvents(nullptr);

    const std::vector<RowValue> rows = rig.Rows();
    ASSERT_GE(rows.size(), 100u);
    EXPECT_LT(rows.size(), 200u);
    EXPECT_EQ(rows[0].texts[0], "large.tar.zst");
    EXPECT_EQ(rows[99].texts[0], "large.tar.zst > member0000098.txt");
    // No row claims the archive is damaged or capped: it was only left.
    EXPECT_NE(BaseRowKind(rows.back().kind), kRowKindMessage);
}

} // namespace
