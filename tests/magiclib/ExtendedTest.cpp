// The extended operations on a small database written for the tests: every match with the
// annotations of the entry that printed it, the extended listing, and stream identification.

#include "LoadedLibrary.h"
#include "common/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

namespace fs = std::filesystem;

namespace {

// One sample matches all three entries; only the second carries a MIME type and extensions.
const char kAlpha[] = "# entries one and two\n"
                      "0\tstring\tVEMO\tVemorin sample, first entry\n"
                      ">4\tbyte\tx\t\\b, byte %d\n"
                      "\n"
                      "0\tstring\tVEMOR\tVemorin sample, second entry\n"
                      "!:mime\tapplication/x-vemorin-second\n"
                      "!:ext\tvms\n";
const char kBeta[] = "# entry three, made the strongest\n"
                     "0\tstring\tVEMORIN\tVemorin sample, third entry\n"
                     "!:strength +10\n";
// The explicit length carries the string past the NUL at index 7; built from the literal alone it
// would end at "VEMORIN". Byte 4 is 'R', which the first entry prints as 82.
const std::string kSample("VEMORIN\0\xFF\x01 binary tail", 20);

class SmallDatabase : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = temp_.MakeDirectory("db");
        // Each temporary stream is destroyed at the end of its statement, so the sources are
        // flushed and closed before the load below reads them.
        std::ofstream(folder_ / "alpha") << kAlpha;
        std::ofstream(folder_ / "beta") << kBeta;
        sample_ = temp_.Path("sample.bin"); // not inside: every file of the folder is a source
        std::ofstream(sample_, std::ios::binary) << kSample;
        cookie_ = Library().open(0);
        ASSERT_EQ(Library().load(cookie_, folder_.c_str()), 0) << Library().error(cookie_);
    }
    void TearDown() override { Library().close(cookie_); }
    // The file call is an argument, so identification has finished before ReadExtended starts to
    // read the results from the same cookie.
    Identified IdentifySample() { return ReadExtended(cookie_, Library().file(cookie_, sample_.c_str())); }

    CTempFolder temp_;
    fs::path folder_; // the database
    std::string sample_;
    void* cookie_ = nullptr;
};

// The sample begins with VEMO, VEMOR and VEMORIN alike, so all three entries match, and they
// arrive strongest first rather than in source order.
TEST_F(SmallDatabase, EveryMatchKeepsItsOwnAnnotations)
{
    // Without this flag the answer stops at the best match, as BestMatchIsTheStrongestEntry shows
    // with its single result.
    ASSERT_EQ(Library().setflags(cookie_, LM64_CONTINUE), 0);
    const Identified id = IdentifySample();
    ASSERT_EQ(id.matches.size(), 3u) << id.answer;
    EXPECT_EQ(id.matches[0].description, "Vemorin sample, third entry");
    EXPECT_EQ(id.matches[1].description, "Vemorin sample, second entry");
    // The continuation at offset 4 reads 'R', 0x52, hence 82. Its leading \b suppresses the space
    // libmagic would otherwise put before the comma.
    EXPECT_EQ(id.matches[2].description, "Vemorin sample, first entry, byte 82");
    EXPECT_EQ(id.matches[0].mime, "");
    EXPECT_EQ(id.matches[1].mime, "application/x-vemorin-second");
    EXPECT_EQ(id.matches[1].extensions, "vms");
    EXPECT_EQ(id.matches[2].mime, "");
    EXPECT_EQ(id.matches[2].extensions, "");
    EXPECT_EQ(id.encoding1, "binary");
}

TEST_F(SmallDatabase, BestMatchIsTheStrongestEntry)
{
    const Identified id = IdentifySample();
    ASSERT_EQ(id.matches.size(), 1u);
    EXPECT_EQ(id.answer, "Vemorin sample, third entry");
    EXPECT_EQ(id.matches[0].mime, "application/octet-stream"); // libmagic's own answer for it
}

TEST_F(SmallDatabase, ListingGivesStrengthLineAndFile)
{
    // Rows hold std::string copies, so the checks made after the listing has returned don't rest
    // on how long the entry's pointers stay valid.
    struct Row {
        uint64_t strength;
        unsigned line, kind;
        std::string description, mime, extensions, file;
    };
    std::vector<Row> rows;
    // A lambda without captures converts to the plain function pointer the callback needs; the
    // vector therefore travels through the context pointer.
    MagicListCallback callback{&rows, [](void* context, const MagicListEntry* e) {
                                   static_cast<std::vector<Row>*>(context)->push_back(
                                       {e->strength, e->line, e->kind, e->description, e->mime_type, e->extensions,
                                        e->source_file ? e->source_file : "(none)"});
                               }};
    ASSERT_EQ(Library().list(cookie_, folder_.c_str(), &callback), 0);
    // Three rows for three top-level entries: the ">4" continuation in alpha gets no row of its
    // own.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].description, "Vemorin sample, third entry");
    EXPECT_EQ(rows[0].strength, 110u); // the same figure as `file -l` prints
    EXPECT_EQ(rows[0].line, 2u);
    EXPECT_EQ(rows[0].file, "beta");
    EXPECT_EQ(rows[1].description, "Vemorin sample, second entry");
    // Lines are counted from 1 within each file, comments and blanks included: in alpha the entry
    // is on 2, its continuation on 3, a blank on 4, and the second entry on 5.
    EXPECT_EQ(rows[1].line, 5u);
    EXPECT_EQ(rows[1].file, "alpha");
    EXPECT_EQ(rows[1].mime, "application/x-vemorin-second");
    EXPECT_EQ(rows[1].extensions, "vms");
    EXPECT_EQ(rows[2].line, 2u);
    EXPECT_EQ(rows[2].file, "alpha");
    for (const Row& r : rows)
        EXPECT_EQ(r.kind, 0u);
    // The same folder goes through the file program, so the strength and line are held against its
    // output as well as against the constants above.
    const std::string printed = RunProgram({"file", "-m", folder_.string(), "-l"});
    EXPECT_NE(printed.find("Strength = 110@2: Vemorin sample, third entry"), std::string::npos) << printed;
}

TEST_F(SmallDatabase, ListingOfACompiledDatabaseHasNoFileNames)
{
    std::vector<std::string> files;
    MagicListCallback callback{&files, [](void* context, const MagicListEntry* e) {
                                   static_cast<std::vector<std::string>*>(context)->push_back(
                                       e->source_file ? e->source_file : "");
                               }};
    ASSERT_EQ(Library().list(cookie_, "/usr/lib/file/magic.mgc", &callback), 0);
    // The lower bound also keeps the next check meaningful, since all_of is true for an empty
    // vector.
    EXPECT_GT(files.size(), 3000u);
    EXPECT_TRUE(std::all_of(files.begin(), files.end(), [](const std::string& f) { return f.empty(); }));
}

TEST(StagedDatabase, ListedFileNamesHoldTheirEntries)
{
    const std::string folder = ExecutableFolder() + "magic";
    if (!fs::is_directory(folder))
        GTEST_SKIP() << "the magic sources were not fetched at set-up";
    struct Listed {
        std::string description, file;
    };
    std::vector<Listed> rows;
    MagicListCallback callback{&rows, [](void* context, const MagicListEntry* e) {
                                   static_cast<std::vector<Listed>*>(context)->push_back(
                                       {e->description ? e->description : "", e->source_file ? e->source_file : ""});
                               }};
    void* cookie = Library().open(0);
    ASSERT_EQ(Library().list(cookie, folder.c_str(), &callback), 0);
    Library().close(cookie);
    size_t named = 0;
    // Source texts are kept by file name, so a file with many entries is normally read through cat
    // just once.
    std::map<std::string, std::string> texts;
    for (const Listed& r : rows) {
        if (r.file.empty())
            continue;
        ++named;
        std::string& text = texts[r.file];
        if (text.empty())
            text = RunProgram({"cat", folder + "/" + r.file});
        // Only the part before the first backslash is compared, because an escape may be spelled
        // differently in the source. "abc\b, x" is searched as "abc"; with no backslash, find
        // gives npos and the whole description is used.
        const std::string plain = r.description.substr(0, r.description.find('\\'));
        EXPECT_NE(text.find(plain), std::string::npos) << r.description << " is not in " << r.file;
    }
    EXPECT_EQ(named, rows.size()); // every entry is attributed
}

struct MemoryStream {
    std::string bytes;
    uint64_t furthest = 0; // the end of the furthest read asked for
    static int64_t Read(void* context, void* buffer, uint64_t count, uint64_t offset)
    {
        auto* s = static_cast<MemoryStream*>(context);
        if (offset >= s->bytes.size())
            return 0;
        const uint64_t n = std::min<uint64_t>(count, s->bytes.size() - offset);
        std::copy_n(s->bytes.data() + offset, n, static_cast<char*>(buffer));
        // The requested count is recorded, not the n bytes delivered, so a request reaching past
        // the limit is noticed even where the data runs out. Reads starting at or past the end
        // return 0 earlier and leave this unchanged.
        s->furthest = std::max(s->furthest, offset + count);
        return static_cast<int64_t>(n);
    }
    static uint64_t Size(void* context) { return static_cast<MemoryStream*>(context)->bytes.size(); }
};

TEST_F(SmallDatabase, StreamIsIdentifiedInMemoryWithinTheByteLimit)
{
    // The stream is 20 bytes plus 1 MiB long, far beyond the 4096-byte limit, so reading it whole
    // would push furthest to at least 1048596 and fail the last check.
    MemoryStream stream{kSample + std::string(1 << 20, 'x')};
    const size_t limit = 4096;
    ASSERT_EQ(Library().setparam(cookie_, 6 /* bytes max */, &limit), 0);
    MagicStreamInterface callbacks{&stream, &MemoryStream::Read, &MemoryStream::Size};
    const Identified id = ReadExtended(cookie_, Library().stream(cookie_, &callbacks));
    EXPECT_EQ(id.answer, "Vemorin sample, third entry");
    EXPECT_LE(stream.furthest, limit);
}

TEST_F(SmallDatabase, FailingStreamReportsAnError)
{
    // A size of 100 promises data, so the error has to come from the read returning -1 and not
    // from an empty stream. Neither callback touches its context, which is why it can be null.
    MagicStreamInterface callbacks{nullptr, [](void*, void*, uint64_t, uint64_t) -> int64_t { return -1; },
                                   [](void*) -> uint64_t { return 100; }};
    EXPECT_EQ(Library().stream(cookie_, &callbacks), nullptr);
    EXPECT_STREQ(Library().error(cookie_), "cannot read stream");
    MagicExtendedResults r{};
    Library().extended(cookie_, &r);
    EXPECT_EQ(r.valid, 0u);
}

TEST_F(SmallDatabase, MissingDatabaseFailsWithLibmagicsText)
{
    // The cookie already holds the database from SetUp, so this is a failed load on a cookie in
    // use. Only the presence of an error text is checked, not its wording.
    EXPECT_EQ(Library().load(cookie_, (folder_ / "nothing-here").c_str()), -1);
    ASSERT_NE(Library().error(cookie_), nullptr);
    EXPECT_NE(std::string(Library().error(cookie_)).size(), 0u);
}

} // namespace
