// Every member's answer is the answer `file -b` gives of the member once a user has extracted it
// (bsdtar for an archive, the decoder for a lone compressed stream, one layer at a time), named
// and ordered as `bsdtar -t` lists them: ELF programs keep what libmagic reads at a file's end or
// through its descriptor, gzip members their original size, links are rows, and each layer of a
// stream compressed twice is a row of its own. Standard input answers as the file would.

#include "cli/CliRun.h"

#include "common/ArchiveFixtures.h"
#include "common/FileBytes.h"
#include "common/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

// "PATH\0ANSWER\0" records, as -0 writes them and the reference script prints them.
Rows SplitRecords(const std::string& bytes)
{
    std::vector<std::string> fields;
    for (size_t at = 0; at < bytes.size();) {
        size_t end = bytes.find('\0', at);
        if (end == std::string::npos)
            end = bytes.size();
        fields.push_back(bytes.substr(at, end - at));
        at = end + 1;
    }
    Rows rows;
    for (size_t i = 0; i + 1 < fields.size(); i += 2)
        rows.emplace_back(fields[i], fields[i + 1]);
    return rows;
}

struct MemberCase {
    const char* name;
    const char* tool;
    const char* archive;
    const char* make; // run in the folder that holds the payload files
};

// The payload: a PIE program, a gzip file of it, a link to it, a text compressed twice.
constexpr const char* kPayload = "cp /bin/true prog && gzip -k prog && ln -s prog link && printf 'hello\\n' > x.3pm && "
                                 "gzip x.3pm && gzip -c x.3pm.gz > x.3pm.gz.gz && rm x.3pm.gz";

const MemberCase kCases[] = {
    {"zip", "zip", "a.zip", "zip -q -y a.zip prog prog.gz link x.3pm.gz.gz"},
    {"tar", "tar", "a.tar", "tar cf a.tar prog prog.gz link x.3pm.gz.gz"},
    {"tar_gz", "gzip", "a.tar.gz", "tar czf a.tar.gz prog prog.gz link x.3pm.gz.gz"},
    {"tar_xz", "xz", "a.tar.xz", "tar cJf a.tar.xz prog prog.gz link"},
    {"tar_bz2", "bzip2", "a.tar.bz2", "tar cjf a.tar.bz2 prog prog.gz link"},
    {"tar_zst", "zstd", "a.tar.zst", "tar --zstd -cf a.tar.zst prog prog.gz link"},
    {"seven_zip", "7z", "a.7z", "7z a -snl -bso0 -bsp0 a.7z prog prog.gz link"},
    {"cpio", "cpio", "a.cpio", "printf 'prog\\nprog.gz\\nlink\\nx.3pm.gz.gz\\n' | cpio -o -H newc --quiet > a.cpio"},
    {"ar", "ar", "a.a", "ar rc a.a prog prog.gz x.3pm.gz.gz"},
    {"deb", "dpkg-deb", "a.deb",
     "mkdir -p p/DEBIAN p/usr/bin p/usr/share/doc/p && printf 'Package: p\\nVersion: 1\\nArchitecture: all\\n"
     "Maintainer: m <m@example.org>\\nDescription: d\\n' > p/DEBIAN/control && cp prog p/usr/bin/ && "
     "cp prog.gz p/usr/share/doc/p/changelog.gz && ln -s prog p/usr/bin/alias && "
     "dpkg-deb --root-owner-group -Zxz -b p a.deb >/dev/null"},
    {"raw_gzip", "gzip", "p.gz", "gzip -c prog > p.gz"},
    {"raw_xz", "xz", "p.xz", "xz -c prog > p.xz"},
    {"raw_zstd", "zstd", "p.zst", "zstd -q -c prog > p.zst"},
    {"gzip_twice", "gzip", "x.3pm.gz.gz", "true"},
    {"gzip_of_nothing", "gzip", "e.txt.gz", "printf '' > e.txt && gzip e.txt"},
    // Beyond what a walk holds in memory: the end of each member still counts.
    {"large_members", "gzip", "big.tar",
     "head -c 70000000 /dev/urandom > big && gzip -1 -k big && tar cf big.tar big.gz prog && rm big big.gz"},
    {"nested", "zip", "n.tgz", "zip -q -y in.zip prog.gz link && tar czf n.tgz in.zip x.3pm.gz.gz"},
};

class MemberAnswers : public ::testing::TestWithParam<MemberCase> { };

INSTANTIATE_TEST_SUITE_P(Formats, MemberAnswers, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_P(MemberAnswers, EqualFileOnTheExtractedMemberInBsdtarOrder)
{
    const MemberCase& c = GetParam();
    for (const char* tool : {c.tool, "bsdtar", "python3"})
        if (!HaveTool(tool))
            GTEST_SKIP() << tool << " is not installed";
    CTempFolder folder;
    ASSERT_EQ(RunIn(folder.Root(), kPayload), 0);
    ASSERT_EQ(RunIn(folder.Root(), c.make), 0) << c.make;

    const CliOutcome ours = RunProgram({"-z", "-0", c.archive}, folder.Root());
    EXPECT_EQ(ours.status, 0) << ours.err;
    const CliOutcome reference = RunProgram({VEMORIN_CLI_SCRIPTS "/member_reference.py", c.archive}, folder.Root(), "",
                                            VEMORIN_PYTHON);
    ASSERT_EQ(reference.status, 0) << reference.err;
    const Rows expected = SplitRecords(reference.out);
    ASSERT_GT(expected.size(), 1u);
    EXPECT_EQ(SplitRecords(ours.out), expected);
}

TEST(StandardInput, AnswersAsFileDoesOfTheSameBytes)
{
    CTempFolder folder;
    ASSERT_EQ(RunIn(folder.Root(), kPayload), 0);
    for (const char* name : {"prog", "prog.gz"}) {
        const std::string bytes = ReadBytes(folder.Path(name));
        const CliOutcome ours = RunProgram({"-b", "-"}, folder.Root(), bytes);
        const CliOutcome file = RunProgram({"-c", std::string("file -b - < ") + name}, folder.Root(), "", "/bin/sh");
        EXPECT_EQ(ours.out, file.out) << name;
        EXPECT_NE(ours.out.find(name == std::string("prog") ? "dynamically linked" : "original size"),
                  std::string::npos)
            << ours.out;
    }
}

} // namespace
