// Streams over real files in a temporary folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <numeric>

#include "common/AwkwardNames.h"
#include "common/TempFolder.h"
#include "engine/FileStream.h"

// Checks CFileStream against a 1000-byte file in a temporary folder: ranged reads, sizes, closing,
// and which paths and nodes it agrees to open. SetUp runs before each test of this fixture, so a
// test may append to the file without disturbing the next. The byte at offset i is i mod 256,
// which lets a read be checked from its offset alone. Reads fill the shared out buffer and give
// their length in got. A second, parameterised fixture covers nodes that are not regular files and
// needs just the folder.
class FileStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bytes.resize(1000);
        std::iota(bytes.begin(), bytes.end(), uint8_t{0});
        path = folder.Write("data.bin", bytes);
    }

    CTempFolder folder;
    std::vector<uint8_t> bytes;
    std::string path;
    uint8_t out[2000] = {};
    uint64_t got = 0;
};

TEST_F(FileStreamTest, ReadsRangesAndStopsAtTheEnd)
{
    CFileStream stream(path);
    ASSERT_TRUE(stream.Open());
    ASSERT_TRUE(stream.Read(10, 20, out, got));
    EXPECT_EQ(got, 20u);
    EXPECT_EQ(out[0], 10);
    // Ten bytes lie between offset 990 and the end at 1000, so the read succeeds short and got
    // says how much of out is valid.
    ASSERT_TRUE(stream.Read(990, 100, out, got));
    EXPECT_EQ(got, 10u);
    // Offset 999 holds 999 - 3 * 256 = 231.
    EXPECT_EQ(out[9], static_cast<uint8_t>(999));
    // A start beyond the end is a success with no bytes; callers recognise the end by got, not by
    // the return value.
    ASSERT_TRUE(stream.Read(5000, 100, out, got));
    EXPECT_EQ(got, 0u);
    // 2^63 is one more than a signed 64-bit file offset can hold, so this fails instead of
    // counting as past the end.
    EXPECT_FALSE(stream.Read(uint64_t{1} << 63, 1, out, got));
}

TEST_F(FileStreamTest, ClosedStreamRefusesReads)
{
    CFileStream stream(path);
    EXPECT_FALSE(stream.Read(0, 1, out, got));
    ASSERT_TRUE(stream.Open());
    ASSERT_TRUE(stream.Close());
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_FALSE(stream.Read(0, 1, out, got));
}

TEST_F(FileStreamTest, SizeOfAClosedStreamLeavesItClosed)
{
    CFileStream stream(path);
    EXPECT_EQ(stream.GetSize(), 1000u);
    EXPECT_FALSE(stream.IsOpen());
    CFileStream missing(folder.Path("missing"));
    // A size of 0 therefore does not prove that the file exists.
    EXPECT_EQ(missing.GetSize(), 0u);
}

// Nothing locks the file: a writer may append while the stream is open, and reads see it.
TEST_F(FileStreamTest, FileHeldOpenForWritingCanBeReadMeanwhile)
{
    // Append mode keeps the 1000 bytes; a plain output stream would empty the file on opening.
    std::ofstream writer(path, std::ios::binary | std::ios::app);
    CFileStream stream(path);
    ASSERT_TRUE(stream.Open());
    writer << "tail";
    // Until the flush the text may sit in the writer's own buffer, where the stream cannot see it.
    writer.flush();
    EXPECT_EQ(stream.GetSize(), 1004u);
    ASSERT_TRUE(stream.Read(1000, 4, out, got));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), "tail");
}

// A stream over a file opened before reads that file, whatever its name holds by now, and
// leaves the descriptor to its owner, open.
TEST_F(FileStreamTest, OverADescriptorReadsThatFileAndLeavesItOpen)
{
    const CDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(file.Valid());
    ASSERT_EQ(::unlink(path.c_str()), 0);
    folder.Write("data.bin", std::string("another file"));
    {
        CFileStream stream(file);
        EXPECT_EQ(stream.GetSize(), 1000u);
        for (int open = 0; open < 2; ++open) {
            ASSERT_TRUE(stream.Open());
            ASSERT_TRUE(stream.Read(10, 20, out, got));
            EXPECT_EQ(got, 20u);
            EXPECT_EQ(out[0], 10);
            ASSERT_TRUE(stream.Close());
        }
        ASSERT_TRUE(stream.Open());
    }
    EXPECT_NE(::fcntl(file.Get(), F_GETFD), -1);
    const CDescriptor none;
    EXPECT_FALSE(CFileStream(none).Open());
}

TEST_F(FileStreamTest, AwkwardNamesOpenUnchanged)
{
    // The content goes with its length because its first byte is zero, where a C string would end.
    for (const std::string& odd :
         WriteAwkwardFiles(folder, {reinterpret_cast<const char*>(bytes.data()), bytes.size()})) {
        CFileStream stream(odd);
        ASSERT_TRUE(stream.Open()) << odd;
        EXPECT_EQ(stream.GetSize(), 1000u) << odd;
    }
}

// A cut path could name some other, existing file; such paths are refused whole.
TEST_F(FileStreamTest, PathThatDoesNotFitIsRefusedNotCut)
{
    CFileStream stream;
    // PATH_MAX extra characters exceed the limit however short the folder's path is.
    EXPECT_FALSE(stream.SetPath(path + std::string(PATH_MAX, '/')));
    EXPECT_FALSE(stream.Open());
    // A C call would stop at the zero byte and open data.bin, which exists.
    EXPECT_FALSE(stream.SetPath(path + std::string(1, '\0') + "x"));
    EXPECT_FALSE(stream.Open());
    // A refusal does not stick: the same stream takes the next good path.
    EXPECT_TRUE(stream.SetPath(path));
    EXPECT_TRUE(stream.Open());
}

TEST_F(FileStreamTest, MissingFileAndDirectoryDoNotOpen)
{
    EXPECT_FALSE(CFileStream(folder.Path("missing")).Open());
    EXPECT_FALSE(CFileStream(folder.Path("")).Open());
}

// Opening a FIFO without a writer must not wait for one; the child reports a hang by dying
// of its alarm.
TEST_F(FileStreamTest, FifoWithoutWriterDoesNotBlockTheOpen)
{
    const std::string fifo = folder.Path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The alarm's default action kills the child after 20 seconds, so a blocked call cannot stall
    // the test run. Leaving through _exit skips the exit handlers and output buffers copied from
    // the parent.
    if (child == 0) {
        ::alarm(20);
        CFileStream stream(fifo);
        stream.Open();
        uint64_t n = 0;
        uint8_t byte = 0;
        stream.Read(0, 1, &byte, n);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "open or read of a FIFO blocked";
}

// Only regular files are opened: opening a device has effects of its own (a tape rewinds, a
// watchdog arms), and a FIFO holds no image. The watch sees every open of the node.
struct NodeCase {
    const char* name;
    mode_t type;
};

// GoogleTest finds this by argument type; without it the parameter would be printed as raw bytes,
// pointer included.
void PrintTo(const NodeCase& c, std::ostream* os)
{
    *os << c.name;
}

class FileStreamNodeTest : public ::testing::TestWithParam<NodeCase> {
protected:
    CTempFolder folder;
};

TEST_P(FileStreamNodeTest, IsNeverOpened)
{
    const std::string node = folder.Path("node");
    // Making a character device takes a privilege that ordinary users lack, hence the skip.
    if (::mknod(node.c_str(), GetParam().type | 0666, ::makedev(1, 3)) != 0)
        GTEST_SKIP() << "this machine does not allow making the node";
    // No event is the good outcome, and without IN_NONBLOCK the read below would wait for one for
    // ever.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The watch must exist before the stream is tried, since earlier opens are not reported.
    ASSERT_GE(::inotify_add_watch(watch, node.c_str(), IN_OPEN), 0);
    CFileStream stream(node);
    EXPECT_FALSE(stream.Open());
    alignas(inotify_event) char events[1024];
    // An empty queue gives -1; a positive count means that an open was seen.
    EXPECT_LE(::read(watch, events, sizeof events), 0) << "the node was opened";
    ::close(watch);
}

INSTANTIATE_TEST_SUITE_P(Nodes, FileStreamNodeTest,
                         ::testing::Values(NodeCase{"Fifo", S_IFIFO}, NodeCase{"CharacterDevice", S_IFCHR}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(FileStreamTest, LinkToAFileOpensTheFile)
{
    const std::string link = folder.Path("link");
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    CFileStream stream(link);
    // The link is followed, so the check for a regular file applies to its target.
    ASSERT_TRUE(stream.Open());
    EXPECT_TRUE(stream.Read(0, 10, out, got));
    EXPECT_EQ(got, 10u);
}
