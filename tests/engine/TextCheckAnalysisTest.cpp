// The whole-text check of a job's files through the real engine and library: a text that
// libmagic calls "binary" for its NUL bytes is checked in the character set its description
// names, and the check (like the walk of an archive) reads the file that was identified,
// through the descriptor of its identification: a file cut meanwhile says so, one that grows is
// read as it was identified, and a FIFO swapped in under its name is never opened.

#include "engine/AnalysisFixture.h"

#include "common/ArchiveFixtures.h"
#include "common/FileCommand.h"
#include "engine/AnalysisContext.h"
#include "engine/RowEvents.h"
#include "platform/ModuleLoader.h"
#include "results/ListItemData.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <thread>

namespace {

struct ShownRow {
    std::string name;
    std::string description;
    uint64_t kind = 0;

    bool operator==(const ShownRow&) const = default;
};

void PrintTo(const ShownRow& row, std::ostream* out)
{
    *out << "{" << row.name << " | " << row.description << " | " << std::hex << row.kind << "}";
}

// What happens to the file once its identification's rows are out, before its content is read on.
enum class Change { None, Cut, Grow, Fifo };

struct ContentCase {
    const char* name;
    std::string bytes; // the file's bytes; for an archive, its member note.txt's
    bool archive = false; // the file is a tar holding note.txt
    const char* mimeEncoding; // what `file -b --mime-encoding` says of the file
    Change change = Change::None;
    // The rows after the file's identification, named after the file "item".
    std::vector<ShownRow> rows;
};

void PrintTo(const ContentCase& c, std::ostream* out)
{
    *out << c.name;
}

constexpr uint64_t kCheckRow = kRowKindTextCheck;
const std::string kLines = "first line\nsecond line\n";

const ContentCase kCases[] = {
    {"nul_padded_ascii",
     std::string("hello\n\0\0\0\0", 10),
     false,
     "binary",
     Change::None,
     {{"item Text Check",
       "Whole text (10 bytes): valid ASCII to the end; 1 LF; 4 NUL characters, the first at offset 6; longest line "
       "5 characters (line 1)",
       kRowKindMessage | kCheckRow}}},
    {"nul_padded_utf8",
     std::string("gr\xC3\xBC\xC3\x9F\n\0\0", 9),
     false,
     "binary",
     Change::None,
     {{"item Text Check",
       "Whole text (9 bytes): valid UTF-8 to the end; 1 LF; 2 NUL characters, the first at offset 7; longest line "
       "4 characters (line 1)",
       kRowKindMessage | kCheckRow}}},
    {"nul_padded_latin1",
     std::string("caf\xE9 cr\xE8me\n\0\0", 13),
     false,
     "binary",
     Change::None,
     {{"item Text Check",
       "Whole text (13 bytes): valid 8-bit to the end; 1 LF; 2 NUL characters, the first at offset 11; longest "
       "line 10 characters (line 1)",
       kRowKindMessage | kCheckRow}}},
    {"cut_while_checked",
     kLines,
     false,
     "us-ascii",
     Change::Cut,
     {{"item Text Check",
       "Whole text (11 bytes): valid ASCII as far as read; 1 LF; no NUL character; longest line 10 characters "
       "(line 1); the file was cut to 11 bytes while it was checked (it had 23 when identified)",
       kRowKindMessage | kCheckRow}}},
    {"grown_while_checked",
     kLines,
     false,
     "us-ascii",
     Change::Grow,
     {{"item Text Check",
       "Whole text (23 bytes): valid ASCII to the end; 2 LF; no NUL character; longest line 11 characters (line 2)",
       kRowKindMatch | kCheckRow}}},
    {"fifo_swapped_in",
     kLines,
     false,
     "us-ascii",
     Change::Fifo,
     {{"item Text Check",
       "Whole text (23 bytes): valid ASCII to the end; 2 LF; no NUL character; longest line 11 characters (line 2)",
       kRowKindMatch | kCheckRow}}},
    {"archive_fifo_swapped_in",
     "a note\n",
     true,
     "binary",
     Change::Fifo,
     {{"item > note.txt", "ASCII text", kRowKindMatch | kRowKindArchiveMember},
      {"item > note.txt Text Check",
       "Whole text (7 bytes): valid ASCII to the end; 1 LF; no NUL character; longest line 6 characters (line 1)",
       kRowKindMatch | kCheckRow | kRowKindArchiveMember}}},
};

// The bytes a writer puts into a FIFO that is opened for reading: not what was identified.
const char kFifoBytes[] = "\xFF\xFF from the FIFO\n";

// Changes the file at path once, right after the first row of its identification is out. A
// FIFO's writer waits in a thread of its own for a reader; Finish lets it go when none came.
class CChangeAfterIdentification : public CRowEvents {
public:
    CChangeAfterIdentification(std::string path, Change change, size_t cutTo)
        : path_(std::move(path)), change_(change), cutTo_(cutTo)
    { }
    ~CChangeAfterIdentification() override { Finish(); }

    void OnRow(const PendingRow& row) override
    {
        rows.push_back({row.texts[0], row.texts[1], row.kind});
        if (rows.size() == 1)
            Apply();
    }
    void Finish()
    {
        if (!writer_.joinable())
            return;
        const int reader = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        writer_.join();
        if (reader >= 0)
            ::close(reader);
    }

    std::vector<ShownRow> rows;

private:
    void Apply()
    {
        if (change_ == Change::Cut) {
            EXPECT_EQ(::truncate(path_.c_str(), static_cast<off_t>(cutTo_)), 0);
        }
        if (change_ == Change::Grow) {
            const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            EXPECT_EQ(::write(fd, kFifoBytes, sizeof kFifoBytes - 1), static_cast<ssize_t>(sizeof kFifoBytes - 1));
            ::close(fd);
        }
        if (change_ != Change::Fifo)
            return;
        ASSERT_EQ(::unlink(path_.c_str()), 0);
        ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
        writer_ = std::thread([path = path_] {
            const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0)
                return;
            if (::write(fd, kFifoBytes, sizeof kFifoBytes - 1) < 0)
                ADD_FAILURE() << "the FIFO's writer could not write";
            ::close(fd);
        });
    }

    std::string path_;
    Change change_;
    size_t cutTo_;
    std::thread writer_;
};

class ContentReadOn : public ::testing::TestWithParam<ContentCase> { };

INSTANTIATE_TEST_SUITE_P(Files, ContentReadOn, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_P(ContentReadOn, ReadsTheFileThatWasIdentified)
{
    const ContentCase& c = GetParam();
    CTempFolder folder;
    const std::string path = folder.Path("item");
    if (c.archive) {
        ASSERT_TRUE(HaveTool("tar"));
        folder.Write("note.txt", c.bytes);
        ASSERT_EQ(RunIn(folder.Root(), "tar cf item note.txt"), 0);
    } else {
        folder.Write("item", c.bytes);
    }
    const std::string described = FileSays("-b '" + path + "'");
    EXPECT_EQ(FileSays("-b --mime-encoding '" + path + "'"), c.mimeEncoding);

    CAnalysisRig rig;
    ASSERT_TRUE(rig.loaded);
    rig.options.checkWholeText = true;
    rig.options.lookInsideArchives = c.archive;
    CChangeAfterIdentification change(path, c.change, c.bytes.find('\n') + 1);
    rig.host.SetRowEvents(&change);
    rig.host.RunPathList({path}, false);
    change.Finish();

    ASSERT_FALSE(change.rows.empty());
    EXPECT_EQ(change.rows[0].name, "item");
    EXPECT_EQ(change.rows[0].description, described);
    EXPECT_EQ(std::vector<ShownRow>(change.rows.begin() + 1, change.rows.end()), c.rows);
}

// A library that cannot hand on the file it identified: the check reads nothing and says so,
// and the archive is not entered, rather than that the name is opened again, which by now may
// lead to another file.
TEST(ContentWithoutTheIdentifiedFile, IsNotReadByItsNameAgain)
{
    CTempFolder folder;
    folder.Write("notes.txt", kLines);
    folder.Write("note.txt", std::string("a note\n"));
    ASSERT_TRUE(HaveTool("tar"));
    ASSERT_EQ(RunIn(folder.Root(), "tar cf pack.tar note.txt"), 0);
    CAnalysisRig rig(1, DefaultDatabase(), platform::ExecutableDirectory() + "nodescriptor");
    ASSERT_TRUE(rig.loaded);
    rig.options.checkWholeText = true;
    rig.options.lookInsideArchives = true;
    rig.host.RunPathList({folder.Path("notes.txt"), folder.Path("pack.tar")}, false);
    std::vector<ShownRow> rows;
    for (const RowValue& row : rig.Rows())
        rows.push_back({row.texts[0], row.texts[1], row.kind});
    EXPECT_EQ(rows, (std::vector<ShownRow>{
                        {"notes.txt", "ASCII text", kRowKindMatch},
                        {"notes.txt Text Check",
                         "Whole text not checked: the file that was identified is not at hand to read",
                         kRowKindMessage | kCheckRow},
                        {"pack.tar", FileSays("-b '" + folder.Path("pack.tar") + "'"), kRowKindMatch},
                        // A row about the file's own archive is the file's, not a member's.
                        {"pack.tar", "Archive cannot be read on: the file that was identified is not at hand to read",
                         kRowKindMessage},
                    }));
}

} // namespace
