// The members of archives and compressed streams as rows after their file's rows: every format
// that libarchive reads and the tools here write, archives inside archives, PE resources that
// are archives, and hostile archives that must end within their caps.

#include "engine/AnalysisFixture.h"

#include "common/ArchiveFixtures.h"
#include "common/FileBytes.h"
#include "results/ListItemData.h"

#include <algorithm>
#include <filesystem>
#include <map>

namespace {

// The rows of one file analysed as a file of its folder, so that its Name is its file name.
std::vector<RowValue> AnalyzeFile(CAnalysisRig& rig, const std::string& path, bool archives)
{
    // Only this option is overwritten on each call. Others, such as checkWholeText or
    // includePeResources, keep what the test set on the rig before. The list is cleared so that
    // the returned rows belong to this run alone.
    rig.options.lookInsideArchives = archives;
    rig.list.Clear();
    rig.host.RunPathList({path}, false);
    return rig.Rows();
}

// One line of the format table. The name becomes the test's suffix, so it must be unique and hold
// only letters, digits and underscores. The tool is what the test probes for before it runs the
// command in the sample folder, and the command must leave the archive there under the name in
// file.
struct FormatCase {
    const char* name;
    const char* tool;
    const char* file;
    const char* command;
    // The members as the format stores them.
    std::vector<std::string> order;
};

// GoogleTest finds this by the argument's type and prints the short name in failures, not a dump
// of the struct's bytes.
void PrintTo(const FormatCase& c, std::ostream* out)
{
    *out << c.name;
}

// The order in which the commands below name their inputs. It must stay above kFormats, which
// copies it while being initialised: objects of one source file are initialised from top to
// bottom.
const std::vector<std::string> kToolOrder = {kSamplePicture, kSampleScript, kSampleInnerZip};

// For the compressed tars the tool is the compressor, since that is the part more likely to be
// absent. The 7z and ISO rows expect their members sorted by name, whatever order the command
// gives. A bare compressed stream has one member, named after the outer file without its suffix:
// shot.gz is made from picture.png, yet its member is expected as "shot".
const FormatCase kFormats[] = {
    {"zip", "zip", "a.zip", "zip -q -X a.zip picture.png run.sh inner.zip", kToolOrder},
    {"tar", "tar", "a.tar", "tar cf a.tar picture.png run.sh inner.zip", kToolOrder},
    {"tar_gzip", "gzip", "a.tar.gz", "tar czf a.tar.gz picture.png run.sh inner.zip", kToolOrder},
    {"tar_bzip2", "bzip2", "a.tar.bz2", "tar cjf a.tar.bz2 picture.png run.sh inner.zip", kToolOrder},
    {"tar_xz", "xz", "a.tar.xz", "tar cJf a.tar.xz picture.png run.sh inner.zip", kToolOrder},
    {"tar_zstd", "zstd", "a.tar.zst", "tar cf - picture.png run.sh inner.zip | zstd -q -o a.tar.zst", kToolOrder},
    {"tar_lz4", "lz4", "a.tar.lz4", "tar cf - picture.png run.sh inner.zip | lz4 -q - a.tar.lz4", kToolOrder},
    {"sevenzip",
     "7z",
     "a.7z",
     "7z a -bd -bso0 -bsp0 a.7z picture.png run.sh inner.zip",
     {kSampleInnerZip, kSamplePicture, kSampleScript}},
    {"cpio", "cpio", "a.cpio", "printf 'picture.png\\nrun.sh\\ninner.zip\\n' | cpio -o --quiet -H newc > a.cpio",
     kToolOrder},
    {"ar", "ar", "a.a", "ar rc a.a picture.png run.sh inner.zip", kToolOrder},
    {"iso9660",
     "genisoimage",
     "a.iso",
     "genisoimage -quiet -R -o a.iso picture.png run.sh inner.zip",
     {kSampleInnerZip, kSamplePicture, kSampleScript}},
    {"cab", "gcab", "a.cab", "gcab -c a.cab picture.png run.sh inner.zip", kToolOrder},
    {"gzip_stream", "gzip", "run.sh.gz", "gzip -c run.sh > run.sh.gz", {kSampleScript}},
    {"bzip2_stream", "bzip2", "run.sh.bz2", "bzip2 -c run.sh > run.sh.bz2", {kSampleScript}},
    {"xz_stream", "xz", "run.sh.xz", "xz -c run.sh > run.sh.xz", {kSampleScript}},
    {"zstd_stream", "zstd", "run.sh.zst", "zstd -q -c run.sh > run.sh.zst", {kSampleScript}},
    {"lz4_stream", "lz4", "run.sh.lz4", "lz4 -q -c run.sh > run.sh.lz4", {kSampleScript}},
    {"gzip_picture_renamed", "gzip", "shot.gz", "gzip -c picture.png > shot.gz", {"shot"}},
};

// The sample folder is shared by the tests of a suite, while each test gets a rig of its own, so
// options set in one test do not reach the next. TEST_P and TEST_F both use this fixture, and
// GoogleTest treats them as two suites, so the set-up and tear-down below run once for each. Files
// made by one test stay for the later ones of its suite, so new tests need file names that do not
// clash.
class ArchiveFormats : public ::testing::TestWithParam<FormatCase> {
protected:
    static void SetUpTestSuite()
    {
        folder_ = new CTempFolder;
        // The result is kept, not asserted here, so that each test using the samples can fail on
        // its own with ASSERT_TRUE(samplesReady_).
        samplesReady_ = WriteSampleMembers(folder_->Root());
        // "shot" is the picture under the name its compressed stream gives it.
        std::filesystem::copy_file(folder_->Path(kSamplePicture), folder_->Path("shot"));
    }
    static void TearDownTestSuite()
    {
        delete folder_;
        // The second suite of this fixture makes a new folder, so no pointer to the deleted one
        // may remain between the two.
        folder_ = nullptr;
    }

    // The rows the archive's member must have: those of the same bytes as a file of their
    // own, named after the archive and with the archive's path.
    void AppendMemberRows(const std::string& prefix, const std::string& archivePath, const std::string& member,
                          std::vector<RowValue>& rows)
    {
        // The member is analysed as a plain file with archives off, so an inner zip gives just its
        // own rows here and its contents are added by the recursion below. This clears the rig's
        // list, but the rows collected so far are copies and stay.
        for (RowValue row : AnalyzeFile(rig_, folder_->Path(member), false)) {
            // For prefix "a.zip" and member "picture.png" the name becomes "a.zip > picture.png".
            // Only the front is extended, so anything the analysis adds after the file name is
            // kept.
            row.texts[0] = prefix + " > " + row.texts[0];
            // A member has no path on disk. Its row carries the path of the outermost archive,
            // which the recursion passes on unchanged at every depth.
            row.texts[5] = archivePath;
            row.kind |= kRowKindArchiveMember;
            rows.push_back(row);
        }
        // The inner zip's members follow its own rows directly, before the next member of the
        // outer archive. With prefix "a.zip" the recursion gets "a.zip > inner.zip" and yields
        // "a.zip > inner.zip > picture.png", then the same for run.sh.
        if (member == kSampleInnerZip) {
            for (const char* inner : {kSamplePicture, kSampleScript})
                AppendMemberRows(prefix + " > " + member, archivePath, inner, rows);
        }
    }

    static CTempFolder* folder_;
    static bool samplesReady_;
    CAnalysisRig rig_;
};

CTempFolder* ArchiveFormats::folder_ = nullptr;
bool ArchiveFormats::samplesReady_ = false;

INSTANTIATE_TEST_SUITE_P(Formats, ArchiveFormats, ::testing::ValuesIn(kFormats),
                         [](const auto& p) { return std::string(p.param.name); });

// The expected rows are not written out but taken from separate analyses of the same bytes. The
// test therefore holds for whatever descriptions the installed libmagic gives, and checks only
// that a member is answered like a file.
TEST_P(ArchiveFormats, ListsEveryMemberInOrderWithTheAnswersOfTheFileItHolds)
{
    const FormatCase& format = GetParam();
    ASSERT_TRUE(rig_.loaded);
    ASSERT_TRUE(samplesReady_);
    // A machine without the tool skips the format. If the tool is there and its command fails, the
    // test fails instead.
    if (!HaveTool(format.tool))
        GTEST_SKIP() << format.tool << " is not installed";
    ASSERT_EQ(RunIn(folder_->Root(), format.command), 0) << format.command;
    const std::string path = folder_->Path(format.file);

    // With the option off the archive must give exactly one row. That row also opens the expected
    // list, since looking inside must leave the archive's own answer as it is.
    const std::vector<RowValue> own = AnalyzeFile(rig_, path, false);
    ASSERT_EQ(own.size(), 1u);
    std::vector<RowValue> expected = own;
    for (const std::string& member : format.order)
        AppendMemberRows(format.file, path, member, expected);

    EXPECT_EQ(AnalyzeFile(rig_, path, true), expected);
}

// Every match of each member is listed, and the whole-text check follows a text member.
TEST_F(ArchiveFormats, EveryMatchAndTheTextCheckOfAMemberFollowItsRows)
{
    ASSERT_TRUE(rig_.loaded);
    ASSERT_TRUE(samplesReady_);
    ASSERT_EQ(RunIn(folder_->Root(), "tar cf both.tar run.sh"), 0);
    rig_.options.checkWholeText = true;
    // Showing all matches can give the archive itself more than one row, which is why its rows are
    // counted below instead of taken as one.
    rig_.SetDisplayAll(true);
    const std::vector<RowValue> script = AnalyzeFile(rig_, folder_->Path(kSampleScript), false);
    // The member's rows start at this index, because they come after all of the archive's own.
    const size_t own = AnalyzeFile(rig_, folder_->Path("both.tar"), false).size();
    const std::vector<RowValue> rows = AnalyzeFile(rig_, folder_->Path("both.tar"), true);
    ASSERT_GE(script.size(), 3u); // the script's matches and its text check
    // The exact sum shows that nothing else was added, and it keeps the indexing in the loop
    // within bounds.
    ASSERT_EQ(rows.size(), own + script.size());
    for (size_t i = 0; i < script.size(); ++i) {
        EXPECT_EQ(rows[own + i].texts[0], "both.tar > " + script[i].texts[0]);
        EXPECT_EQ(rows[own + i].texts[1], script[i].texts[1]);
        EXPECT_EQ(rows[own + i].kind, script[i].kind | kRowKindArchiveMember);
    }
    // The script is the only member, so its text check, which comes after its matches, must be the
    // last row of all.
    EXPECT_NE(rows.back().kind & kRowKindTextCheck, 0u);
}

// Nested archives beyond the bytes handed to an identification: a tar.gz is read on as a
// stream, a zip (whose reader seeks to its directory) is held whole first.
TEST_F(ArchiveFormats, LargeNestedArchivesAreStreamedOrHeldWhole)
{
    ASSERT_TRUE(rig_.loaded);
    ASSERT_TRUE(samplesReady_);
    // 9437184 bytes are 9 MiB. Random bytes do not compress, so big.tar.gz and big.zip stay about
    // that large inside outer.tar. In both, run.sh is stored after noise.bin, so it is reached
    // only by getting past all of the noise.
    ASSERT_EQ(RunIn(folder_->Root(), "head -c 9437184 /dev/urandom > noise.bin && "
                                     "tar czf big.tar.gz noise.bin run.sh && zip -q -X big.zip noise.bin run.sh && "
                                     "tar cf outer.tar big.tar.gz big.zip"),
              0);
    const std::vector<RowValue> rows = AnalyzeFile(rig_, folder_->Path("outer.tar"), true);
    std::vector<std::string> names;
    for (const RowValue& row : rows)
        names.push_back(row.texts[0]);
    EXPECT_EQ(names,
              (std::vector<std::string>{"outer.tar", "outer.tar > big.tar.gz", "outer.tar > big.tar.gz > noise.bin",
                                        "outer.tar > big.tar.gz > run.sh", "outer.tar > big.zip",
                                        "outer.tar > big.zip > noise.bin", "outer.tar > big.zip > run.sh"}));
    // The comparison above does not stop the test when it fails, so the size is asserted before
    // rows are indexed.
    ASSERT_EQ(rows.size(), 7u);
    // Rows 3 and 6 are the two run.sh members. Their type can be right only if the content after
    // the large member was read correctly, not just its name.
    EXPECT_EQ(rows[3].texts[2], "text/x-shellscript");
    EXPECT_EQ(rows[6].texts[2], "text/x-shellscript");
}

// A text member longer than its identification's bytes is checked to its end all the same.
TEST_F(ArchiveFormats, ALargeTextMemberIsCheckedToItsEnd)
{
    ASSERT_TRUE(rig_.loaded);
    ASSERT_TRUE(HaveTool("xz"));
    std::string text;
    // The text grows past 9 MiB. Every fifth line ends in CRLF and the others in LF, so the file
    // has mixed line ends from its first lines on.
    for (int line = 0; text.size() < (9u << 20); ++line)
        text += line % 5 == 0 ? "a line that ends the other way\r\n" : "an ordinary line of the log\n";
    // The byte 0xFF can never occur in UTF-8. It stands in the last line, so only a check that
    // reads to the end can report it.
    text += "\xFF at the end\n";
    folder_->Write("long.log", text);
    ASSERT_EQ(RunIn(folder_->Root(), "tar cJf long.tar.xz long.log"), 0);
    rig_.options.checkWholeText = true;
    const std::vector<RowValue> rows = AnalyzeFile(rig_, folder_->Path("long.tar.xz"), true);
    // One row for the archive, one for the member and one for its text check.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].texts[0], "long.tar.xz > long.log Text Check");
    EXPECT_EQ(rows[2].kind, kRowKindMessage | kRowKindTextCheck | kRowKindArchiveMember);
    // The last line is 13 bytes long: the 0xFF, the 11 characters of " at the end" and the line
    // feed. Its start, size minus 13, is therefore the offset of the 0xFF. The space after the
    // number in the search keeps a longer number with the same first digits from matching.
    const std::string offset = std::to_string(text.size() - 13);
    EXPECT_NE(rows[2].texts[1].find("from offset " + offset + " "), std::string::npos) << rows[2].texts[1];
    EXPECT_NE(rows[2].texts[1].find("(" + std::to_string(text.size()) + " bytes)"), std::string::npos);
}

// A member is marked by its own name, like a file; the archive's own name fits.
TEST_F(ArchiveFormats, AMemberWhoseNameLiesIsMarked)
{
    ASSERT_TRUE(rig_.loaded);
    ASSERT_TRUE(samplesReady_);
    // PNG bytes under a .jpg name. Overwriting is allowed because the folder is shared and
    // copy_file would otherwise throw if the name were already there.
    std::filesystem::copy_file(folder_->Path(kSamplePicture), folder_->Path("photo.jpg"),
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ(RunIn(folder_->Root(), "zip -q -X renamed.zip photo.jpg picture.png"), 0);
    const std::vector<RowValue> rows = AnalyzeFile(rig_, folder_->Path("renamed.zip"), true);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_FALSE(IsMismatchRow(rows[0].kind));
    EXPECT_EQ(rows[1].texts[0], "renamed.zip > photo.jpg");
    EXPECT_TRUE(IsMismatchRow(rows[1].kind));
    // The same picture under its right name is the control: the mark belongs to one member and
    // does not spread to its neighbours.
    EXPECT_FALSE(IsMismatchRow(rows[2].kind));
}

// Zip encryption of this kind covers a member's content but not its name, so the name can still be
// listed. The row then carries a message in place of a description, no type, and the no-match
// kind.
TEST_F(ArchiveFormats, EncryptedMembersAreListedWithoutTheirContent)
{
    ASSERT_TRUE(rig_.loaded);
    ASSERT_TRUE(samplesReady_);
    ASSERT_EQ(RunIn(folder_->Root(), "zip -q -X -P secret locked.zip run.sh"), 0);
    const std::vector<RowValue> rows = AnalyzeFile(rig_, folder_->Path("locked.zip"), true);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], (RowValue{{"locked.zip > run.sh", "Encrypted member: its content is not read", "", "", "",
                                  folder_->Path("locked.zip")},
                                 kRowKindNoMatch | kRowKindArchiveMember,
                                 nullptr}));
}

// A reparse analyses the archive again, not each member row's file once more.
TEST_F(ArchiveFormats, AReparseListsTheMembersOnceAgain)
{
    ASSERT_TRUE(rig_.loaded);
    ASSERT_TRUE(samplesReady_);
    ASSERT_EQ(RunIn(folder_->Root(), "tar cf again.tar picture.png run.sh inner.zip"), 0);
    rig_.options.checkWholeText = true;
    rig_.SetDisplayAll(true);
    // The rows of both display modes are recorded first. The run with all matches off comes last,
    // so its rows are the ones in the list when the reparse starts.
    const std::vector<RowValue> every = AnalyzeFile(rig_, folder_->Path("again.tar"), true);
    rig_.SetDisplayAll(false);
    const std::vector<RowValue> best = AnalyzeFile(rig_, folder_->Path("again.tar"), true);
    // The archive, its three members and the inner zip's two make at least six rows, all with the
    // same path. The reparse must still count one file, hence the 1u below.
    ASSERT_GT(best.size(), 5u);
    // The rig was last set to show only the best matches, so getting every match back shows that
    // the argument decides the mode of the reparse.
    EXPECT_EQ(rig_.host.ReparseCurrentFiles(true), 1u);
    EXPECT_EQ(rig_.Rows(), every);
    EXPECT_EQ(rig_.host.ReparseCurrentFiles(false), 1u);
    EXPECT_EQ(rig_.Rows(), best);
}

// Off, the zip gives just its own row; on, the row is followed by those of its two members.
TEST_F(ArchiveFormats, MembersAreOnlyListedWhenTheOptionIsOn)
{
    ASSERT_TRUE(rig_.loaded);
    ASSERT_TRUE(samplesReady_);
    EXPECT_EQ(AnalyzeFile(rig_, folder_->Path(kSampleInnerZip), false).size(), 1u);
    EXPECT_EQ(AnalyzeFile(rig_, folder_->Path(kSampleInnerZip), true).size(), 3u);
}

// A Debian package: an ar archive holding compressed tars, entered two levels deep.
TEST_F(ArchiveFormats, DebianPackagesShowTheFilesTheyInstall)
{
    ASSERT_TRUE(rig_.loaded);
    if (!HaveTool("dpkg-deb"))
        GTEST_SKIP() << "dpkg-deb is not installed";
    const std::string root = folder_->MakeDirectory("pkg/usr/share/sample");
    std::filesystem::copy_file(folder_->Path(kSampleScript), root + "/run.sh");
    folder_->Write("pkg/DEBIAN/control", "Package: sample\nVersion: 1.0\nArchitecture: all\n"
                                         "Maintainer: Tests <tests@example.org>\nDescription: a sample\n");
    // -Zxz fixes the compression, and with it the member names control.tar.xz and data.tar.xz
    // looked for below. --root-owner-group records root as the owner without needing to run as
    // root.
    ASSERT_EQ(RunIn(folder_->Root(), "dpkg-deb --root-owner-group -Zxz --build pkg sample.deb"), 0);
    const std::vector<RowValue> rows = AnalyzeFile(rig_, folder_->Path("sample.deb"), true);
    // Only the presence of a name is checked, so the test does not depend on the order or number
    // of the other rows.
    const auto named = [&](const std::string& name) {
        return std::any_of(rows.begin(), rows.end(), [&](const RowValue& r) { return r.texts[0] == name; });
    };
    EXPECT_TRUE(named("sample.deb > debian-binary"));
    // The "./" is part of the name as the tar stores it and is kept in the row.
    EXPECT_TRUE(named("sample.deb > control.tar.xz > ./control"));
    EXPECT_TRUE(named("sample.deb > data.tar.xz > ./usr/share/sample/run.sh"));
}

// An installer's payload: a raw-data resource that is a zip is entered after the summary.
TEST_F(ArchiveFormats, APeResourceThatIsAnArchiveIsEnteredWithBothOptions)
{
    ASSERT_TRUE(rig_.loaded);
    ASSERT_TRUE(samplesReady_);
    const std::string zip = ReadBytes(folder_->Path(kSampleInnerZip));
    // Type 10, name 101 and language 0x409 come back in the row names in decimal, as "resource
    // 10/101/1033", since 0x409 is 1033.
    const std::string exe = folder_->Write(
        "setup.exe", CPeBuilder().AddResource(10, 101, 0x409, std::vector<uint8_t>(zip.begin(), zip.end())).Build());
    rig_.options.includePeResources = true;
    const std::vector<RowValue> rows = AnalyzeFile(rig_, exe, true);
    // At least the file's own row, one resource row and the two members. Indexing from the end
    // keeps the test free of how many rows come before them.
    ASSERT_GE(rows.size(), 4u);
    EXPECT_TRUE(IsPeResourceRow(rows[rows.size() - 3].kind));
    EXPECT_EQ(rows[rows.size() - 2].texts[0], "setup.exe > resource 10/101/1033 > picture.png");
    EXPECT_EQ(rows[rows.size() - 1].texts[0], "setup.exe > resource 10/101/1033 > run.sh");
    EXPECT_EQ(rows.back().texts[5], exe);

    // Looking inside archives is still on in the next call, yet the resource is not entered: that
    // needs both options.
    rig_.options.includePeResources = false;
    EXPECT_EQ(AnalyzeFile(rig_, exe, true).size(), 1u);
}

// The same payload twice (an installer that repeats its archive) is identified once, and each
// copy is entered all the same.
TEST_F(ArchiveFormats, AnArchiveResourceMetAgainIsEnteredAgain)
{
    ASSERT_TRUE(rig_.loaded);
    ASSERT_TRUE(samplesReady_);
    const std::string zip = ReadBytes(folder_->Path(kSampleInnerZip));
    const std::vector<uint8_t> bytes(zip.begin(), zip.end());
    const std::string exe = folder_->Write(
        "twice.exe", CPeBuilder().AddResource(10, 101, 0x409, bytes).AddResource(10, 102, 0x409, bytes).Build());
    rig_.options.includePeResources = true;
    std::vector<std::string> members;
    // Only the names of members contain " > ", so this drops the file's own row and the resource
    // rows.
    for (const RowValue& row : AnalyzeFile(rig_, exe, true))
        if (row.texts[0].find(" > ") != std::string::npos)
            members.push_back(row.texts[0]);
    // Both copies are listed in full, in resource order, and told apart only by 101 and 102 in
    // their names.
    EXPECT_EQ(members, (std::vector<std::string>{"twice.exe > resource 10/101/1033 > picture.png",
                                                 "twice.exe > resource 10/101/1033 > run.sh",
                                                 "twice.exe > resource 10/102/1033 > picture.png",
                                                 "twice.exe > resource 10/102/1033 > run.sh"}));
}

// The rows of a file of the folder as they stand when the file is a member of an archive.
std::vector<RowValue> AsMemberRows(std::vector<RowValue> rows, const std::string& archive,
                                   const std::string& archivePath)
{
    for (RowValue& row : rows) {
        row.texts[0] = archive + " > " + row.texts[0];
        row.texts[5] = archivePath;
        row.kind |= kRowKindArchiveMember;
    }
    return rows;
}

// libarchive's tar reader takes a block of zeros for the end of an empty tar; a compressed stream
// whose content starts so is no tar, and its content is its one member, in a resource too.
TEST_F(ArchiveFormats, AStreamThatDecodesToZerosFirstIsOneMemberNotAnEmptyTar)
{
    ASSERT_TRUE(rig_.loaded);
    folder_->Write("zeros", std::string(512, '\0') + "and then some words\n");
    struct Compressor {
        const char* tool;
        const char* file;
    };
    for (const Compressor c : {Compressor{"gzip", "zeros.gz"}, Compressor{"xz", "zeros.xz"},
                               Compressor{"bzip2", "zeros.bz2"}, Compressor{"zstd", "zeros.zst"}}) {
        if (!HaveTool(c.tool))
            continue;
        ASSERT_EQ(RunIn(folder_->Root(), std::string(c.tool) + " -c zeros > " + c.file), 0);
        const std::string path = folder_->Path(c.file);
        std::vector<RowValue> expected = AnalyzeFile(rig_, path, false);
        for (const RowValue& row : AsMemberRows(AnalyzeFile(rig_, folder_->Path("zeros"), false), c.file, path))
            expected.push_back(row);
        EXPECT_EQ(AnalyzeFile(rig_, path, true), expected) << c.file;
    }
    const std::string gz = ReadBytes(folder_->Path("zeros.gz"));
    const std::string exe = folder_->Write(
        "zeros.exe", CPeBuilder().AddResource(10, 7, 0x409, std::vector<uint8_t>(gz.begin(), gz.end())).Build());
    rig_.options.includePeResources = true;
    const std::vector<RowValue> rows = AnalyzeFile(rig_, exe, true);
    rig_.options.includePeResources = false;
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back().texts[0], "zeros.exe > resource 10/7/1033 > data");
    EXPECT_EQ(rows.back().texts[1], "data");
}

constexpr const char* kEntriesScript = R"(import io, tarfile
t = tarfile.open('entries.tar', 'w')
def add(name, kind, **fields):
    i = tarfile.TarInfo(name)
    i.type = kind
    for k, v in fields.items():
        setattr(i, k, v)
    t.addfile(i)
add('d/', tarfile.DIRTYPE)
add('d/soft', tarfile.SYMTYPE, linkname='../elsewhere/prog')
add('d/hard', tarfile.LNKTYPE, linkname='d/soft')
add('d/null', tarfile.CHRTYPE, devmajor=1, devminor=3)
add('d/disk', tarfile.BLKTYPE, devmajor=8, devminor=16)
add('d/pipe', tarfile.FIFOTYPE)
t.close()
)";

// Members that hold no data say what they are, in file's words for such a file; folders are not
// listed, as a folder walk lists none.
TEST_F(ArchiveFormats, LinksDevicesAndPipesAreRowsThatSayWhatTheyAre)
{
    ASSERT_TRUE(rig_.loaded);
    if (!HaveTool("python3"))
        GTEST_SKIP() << "python3 is not installed";
    folder_->Write("entries.py", kEntriesScript);
    ASSERT_EQ(RunIn(folder_->Root(), "python3 entries.py"), 0);
    const std::vector<RowValue> rows = AnalyzeFile(rig_, folder_->Path("entries.tar"), true);
    std::vector<std::vector<std::string>> entries;
    for (size_t i = 1; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].kind, kRowKindMatch | kRowKindArchiveMember) << rows[i].texts[0];
        entries.push_back({rows[i].texts[0], rows[i].texts[1], rows[i].texts[2]});
    }
    const std::vector<std::vector<std::string>> expected = {
        {"entries.tar > d/soft", "symbolic link to ../elsewhere/prog", "inode/symlink"},
        {"entries.tar > d/hard", "hard link to d/soft", ""},
        {"entries.tar > d/null", "character special (1/3)", "inode/chardevice"},
        {"entries.tar > d/disk", "block special (8/16)", "inode/blockdevice"},
        {"entries.tar > d/pipe", "fifo (named pipe)", "inode/fifo"},
    };
    EXPECT_EQ(entries, expected);
}

// Nothing is skipped without a word: an archive with nothing to list says so, and an archive that
// cannot be read is named as the archive, not as a member of itself.
TEST_F(ArchiveFormats, AnArchiveWithNothingToListOrThatCannotBeReadSaysSoUnderItsOwnName)
{
    ASSERT_TRUE(rig_.loaded);
    folder_->Write("empty.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    folder_->Write("bad.gz", std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10) + "garbage, garbage, garbage");
    ASSERT_EQ(RunIn(folder_->Root(), "mkdir -p only/sub && tar cf folders.tar only"), 0);
    struct Case {
        const char* file;
        uint64_t kind;
        const char* text;
    };
    for (const Case c : {Case{"empty.zip", kRowKindNoMatch, "Archive holds no members"},
                         Case{"folders.tar", kRowKindNoMatch, "Archive holds only folders"},
                         Case{"bad.gz", kRowKindMessage, "Archive cannot be read on: "}}) {
        const std::vector<RowValue> rows = AnalyzeFile(rig_, folder_->Path(c.file), true);
        ASSERT_EQ(rows.size(), 2u) << c.file;
        EXPECT_EQ(rows[1].texts[0], c.file);
        EXPECT_EQ(rows[1].kind, c.kind) << c.file;
        EXPECT_EQ(rows[1].texts[1].rfind(c.text, 0), 0u) << rows[1].texts[1];
        EXPECT_EQ(rows[1].texts[5], folder_->Path(c.file));
    }
}

// A Windows image among the members is analysed as the same file would be: its resource rows,
// and the archive among its resources.
TEST_F(ArchiveFormats, AWindowsImageInAnArchiveHasTheRowsOfTheImage)
{
    ASSERT_TRUE(rig_.loaded);
    ASSERT_TRUE(samplesReady_);
    const std::string zip = ReadBytes(folder_->Path(kSampleInnerZip));
    folder_->Write("setup.exe", CPeBuilder()
                                    .AddResource(10, 101, 0x409, std::vector<uint8_t>(zip.begin(), zip.end()))
                                    .AddResource(16, 1, 0x409, std::vector<uint8_t>(64, 1))
                                    .Build());
    ASSERT_EQ(RunIn(folder_->Root(), "zip -q -X pe.zip setup.exe"), 0);
    rig_.options.includePeResources = true;
    const std::string path = folder_->Path("pe.zip");
    std::vector<RowValue> expected = AnalyzeFile(rig_, path, false);
    const std::vector<RowValue> image = AnalyzeFile(rig_, folder_->Path("setup.exe"), true);
    for (const RowValue& row : AsMemberRows(image, "pe.zip", path))
        expected.push_back(row);
    const std::vector<RowValue> rows = AnalyzeFile(rig_, path, true);
    rig_.options.includePeResources = false;
    EXPECT_GE(image.size(), 4u);
    EXPECT_EQ(rows, expected);
}

} // namespace
