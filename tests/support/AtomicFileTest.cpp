// A file written through CAtomicFile is replaced whole or not at all: until the commit the old
// file stays as it was, a failure at any step leaves it so and removes the temporary file, and
// the new file has the permissions its caller asked for. The full disk is real: a small tmpfs
// in a mount namespace of the test's own.

#include "platform/AtomicFile.h"

#include "common/CaseName.h"
#include "common/PrivateTmpTest.h"
#include "common/TempFolderTest.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

namespace {

namespace fs = std::filesystem;
using platform::AtomicFileOptions;
using platform::AtomicLinks;
using platform::CAtomicFile;

unsigned Mode(const std::string& path)
{
    struct stat info { };
    return lstat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

std::string Pieces(int count)
{
    std::string bytes;
    for (int i = 0; i < count; ++i)
        bytes += std::string(1000, static_cast<char>('a' + i % 26));
    return bytes;
}

class AtomicFileTest : public TempFolderTest { };

// Written in pieces, as an export writes as it goes; a reader that has the old file open keeps
// reading it whole, so it was replaced by a rename and never written over.
TEST_F(AtomicFileTest, PiecesReplaceTheFileWholeAtTheCommit)
{
    const std::string path = Path("list.txt");
    ASSERT_TRUE(WriteBytes(path, "old"));
    const int reader = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    CAtomicFile file;
    ASSERT_EQ(file.Open(path), 0);
    EXPECT_EQ(fs::path(file.TemporaryPath()).parent_path(), root_) << "not beside the target";
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(file.Write(std::string(1000, static_cast<char>('a' + i % 26))), 0);
    EXPECT_EQ(ReadBytes(path), "old") << "the target changed before the commit";
    ASSERT_EQ(file.Commit(), 0) << file.ErrorText();
    EXPECT_EQ(ReadBytes(path), Pieces(100));
    EXPECT_TRUE(file.TemporaryPath().empty());
    EXPECT_EQ(file.Error(), 0);
    EXPECT_EQ(FolderNames(root_), std::vector<std::string>{"list.txt"});
    char old[8] = {};
    EXPECT_EQ(pread(reader, old, sizeof old, 0), 3);
    EXPECT_STREQ(old, "old");
    close(reader);
}

TEST_F(AtomicFileTest, AnAbandonedOrForgottenFileLeavesTheOldOne)
{
    const std::string path = Path("list.txt");
    ASSERT_TRUE(WriteBytes(path, "old"));
    {
        CAtomicFile file;
        ASSERT_EQ(file.Open(path), 0);
        ASSERT_EQ(file.Write(Pieces(10)), 0);
        file.Abandon();
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(file.Commit(), EBADF) << "an abandoned file was committed";
        CAtomicFile forgotten; // never committed: nothing replaces the file
        ASSERT_EQ(forgotten.Open(path), 0);
        ASSERT_EQ(forgotten.Write(Pieces(10)), 0);
    }
    EXPECT_EQ(ReadBytes(path), "old");
    EXPECT_EQ(FolderNames(root_), std::vector<std::string>{"list.txt"});
}

// A place where the file cannot be written: the failure comes with its errno and a text that
// names the file and the reason, and leaves the folder as it was.
struct FailureCase {
    const char* name;
    std::string (*prepare)(const CTempFolder& folder); // gives the path to write
    AtomicLinks links;
    int error;
};

class AtomicFileFailureTest : public AtomicFileTest, public ::testing::WithParamInterface<FailureCase> { };

const FailureCase kFailureCases[] = {
    {"AFolderThatDoesNotExist", [](const CTempFolder& folder) { return folder.Path("nowhere/list.txt"); },
     AtomicLinks::Replace, ENOENT},
    {"BelowAFile",
     [](const CTempFolder& folder) {
         folder.Write("plain", "x");
         return folder.Path("plain/list.txt");
     },
     AtomicLinks::Replace, ENOTDIR},
    // Found only by the rename: a folder's name replaced by a file.
    {"AFolderInItsPlace",
     [](const CTempFolder& folder) {
         folder.Write("list.txt/kept", "x");
         return folder.Path("list.txt");
     },
     AtomicLinks::Replace, EISDIR},
    {"ANameTooLong", [](const CTempFolder& folder) { return folder.Path(std::string(300, 'n')); }, AtomicLinks::Replace,
     ENAMETOOLONG},
};

TEST_P(AtomicFileFailureTest, SaysWhyAndLeavesTheFolderAsItWas)
{
    const std::string path = GetParam().prepare(tempFolder_);
    const std::vector<std::string> before = FolderNames(root_);
    CAtomicFile file;
    int error = file.Open(path, AtomicFileOptions::LikeReplaced(0666, GetParam().links));
    if (error == 0)
        error = file.Write("new");
    if (error == 0)
        error = file.Commit();
    EXPECT_EQ(error, GetParam().error) << std::strerror(error);
    EXPECT_EQ(file.Error(), GetParam().error);
    EXPECT_NE(file.ErrorText().find(std::strerror(GetParam().error)), std::string::npos) << file.ErrorText();
    EXPECT_NE(file.ErrorText().find(path), std::string::npos) << file.ErrorText();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_TRUE(file.TemporaryPath().empty());
    EXPECT_EQ(FolderNames(root_), before);
    std::error_code ignored;
    if (fs::is_directory(path, ignored)) {
        EXPECT_EQ(FolderNames(path), std::vector<std::string>{"kept"});
    }
}

INSTANTIATE_TEST_SUITE_P(Places, AtomicFileFailureTest, ::testing::ValuesIn(kFailureCases),
                         [](const auto& c) { return std::string(c.param.name); });

// A small file system that fills up half-way through the write.
class AtomicFileFullDiskTest : public PrivateTmpTest {
protected:
    void SetUp() override
    {
        PrivateTmpTest::SetUp();
        if (IsSkipped())
            return;
        disk_ = Path("disk");
        ASSERT_TRUE(fs::create_directory(disk_));
        ASSERT_EQ(mount("tmpfs", disk_.c_str(), "tmpfs", 0, "size=16k"), 0) << std::strerror(errno);
    }

    std::string disk_;
};

TEST_F(AtomicFileFullDiskTest, KeepsTheOldFileAndGivesItsRoomBack)
{
    const std::string path = disk_ + "/list.txt";
    ASSERT_TRUE(WriteBytes(path, "the good old list\n"));
    CAtomicFile file;
    ASSERT_EQ(file.Open(path), 0);
    int error = 0;
    for (int i = 0; i < 100 && error == 0; ++i)
        error = file.Write(Pieces(8));
    EXPECT_EQ(error, ENOSPC);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(FolderNames(disk_), std::vector<std::string>{"list.txt"}) << "the temporary file stayed";
    EXPECT_EQ(file.Write("more"), ENOSPC) << "a write after the failure went on";
    EXPECT_EQ(file.Commit(), ENOSPC);
    EXPECT_NE(file.ErrorText().find(std::strerror(ENOSPC)), std::string::npos) << file.ErrorText();
    EXPECT_EQ(ReadBytes(path), "the good old list\n") << "the old file was cut";
    // The room of the failed write is free again for the next one.
    EXPECT_EQ(CAtomicFile::Replace(path, "a new list\n"), 0);
    EXPECT_EQ(ReadBytes(path), "a new list\n");
    EXPECT_EQ(CAtomicFile::Replace(path, Pieces(64)), ENOSPC);
    EXPECT_EQ(ReadBytes(path), "a new list\n");
    EXPECT_EQ(FolderNames(disk_), std::vector<std::string>{"list.txt"});
}

// The new file's permission bits: exactly those asked for, or those of the file it replaces,
// or those of a new file of the user's (less the umask).
struct ModeCase {
    const char* name;
    unsigned oldMode; // 0: no file yet
    AtomicFileOptions options;
    mode_t umask;
    unsigned expected;
};

class AtomicFileModeTest : public AtomicFileTest, public ::testing::WithParamInterface<ModeCase> {
protected:
    void TearDown() override { umask(saved_); }
    mode_t saved_ = umask(022);
};

const ModeCase kModeCases[] = {
    {"ExactForANewFile", 0, AtomicFileOptions::ExactMode(0755), 077, 0755},
    {"ExactOverAnotherMode", 0600, AtomicFileOptions::ExactMode(0644), 022, 0644},
    {"NewFileLessTheUmask", 0, AtomicFileOptions::LikeReplaced(0644), 027, 0640},
    {"KeptFromTheReplacedFile", 0640, AtomicFileOptions::LikeReplaced(0666), 0, 0640},
    {"KeptWithoutSetUserId", 04755, AtomicFileOptions::LikeReplaced(0666), 0, 0755},
};

TEST_P(AtomicFileModeTest, IsWhatTheCallerAskedFor)
{
    const std::string path = Path("file");
    if (GetParam().oldMode != 0) {
        ASSERT_TRUE(WriteBytes(path, "old"));
        ASSERT_EQ(chmod(path.c_str(), GetParam().oldMode), 0);
    }
    umask(GetParam().umask);
    ASSERT_EQ(CAtomicFile::Replace(path, "new", GetParam().options), 0);
    EXPECT_EQ(ReadBytes(path), "new");
    EXPECT_EQ(Mode(path), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Modes, AtomicFileModeTest, ::testing::ValuesIn(kModeCases),
                         [](const auto& c) { return std::string(c.param.name); });

// The replaced file's owner comes with its mode; an exact mode makes the file the writer's own.
TEST_F(AtomicFileTest, AReplacedFileKeepsItsOwnerWhereTheWriterMayGiveIt)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    const std::string kept = Path("kept"), own = Path("own");
    for (const std::string& path : {kept, own}) {
        ASSERT_TRUE(WriteBytes(path, "old"));
        ASSERT_EQ(chown(path.c_str(), 4321, 4322), 0);
    }
    ASSERT_EQ(CAtomicFile::Replace(kept, "new"), 0);
    ASSERT_EQ(CAtomicFile::Replace(own, "new", AtomicFileOptions::ExactMode(0644)), 0);
    struct stat info { };
    ASSERT_EQ(stat(kept.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 4321u);
    EXPECT_EQ(info.st_gid, 4322u);
    ASSERT_EQ(stat(own.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, geteuid());
}

// What is at the file's name, and what each way with links makes of it. The name is
// "<root>/name"; a link there points at "<root>/real/target" (holding "old", mode 0640).
enum class Place { LinkToTarget, DanglingLink, Folder, Fifo, LinkToFifo };

struct LinkCase {
    const char* name;
    AtomicLinks links;
    Place place;
    int error;
    bool linkStays; // after a write that worked
    bool targetReplaced; // the file at real/target holds the new content
};

class AtomicFileLinkTest : public AtomicFileTest, public ::testing::WithParamInterface<LinkCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(WriteBytes(tempFolder_.MakeDirectory("real") + "/target", "old"));
        ASSERT_EQ(chmod(Path("real/target").c_str(), 0640), 0);
        ASSERT_EQ(mkfifo(Path("real/fifo").c_str(), 0600), 0);
        switch (GetParam().place) {
        case Place::LinkToTarget: fs::create_symlink("real/target", Path("name")); break;
        case Place::DanglingLink: fs::create_symlink("real/missing", Path("name")); break;
        case Place::Folder: fs::create_directory(Path("name")); break;
        case Place::Fifo: ASSERT_EQ(mkfifo(Path("name").c_str(), 0600), 0); break;
        case Place::LinkToFifo: fs::create_symlink("real/fifo", Path("name")); break;
        }
    }
};

const LinkCase kLinkCases[] = {
    {"ReplaceTakesTheLinksPlace", AtomicLinks::Replace, Place::LinkToTarget, 0, false, false},
    {"FollowWritesTheFileTheLinkNames", AtomicLinks::Follow, Place::LinkToTarget, 0, true, true},
    {"FollowReplacesADanglingLink", AtomicLinks::Follow, Place::DanglingLink, 0, false, false},
    {"FollowLeavesALinkToAFifo", AtomicLinks::Follow, Place::LinkToFifo, EINVAL, true, false},
    {"RefuseLeavesALink", AtomicLinks::Refuse, Place::LinkToTarget, ELOOP, true, false},
    {"RefuseLeavesAFolder", AtomicLinks::Refuse, Place::Folder, EISDIR, false, false},
    {"RefuseLeavesAFifo", AtomicLinks::Refuse, Place::Fifo, EINVAL, false, false},
};

TEST_P(AtomicFileLinkTest, IsHandledAsTheCallerChose)
{
    const LinkCase& c = GetParam();
    const std::string name = Path("name");
    const fs::file_type before = fs::symlink_status(name).type();
    EXPECT_EQ(CAtomicFile::Replace(name, "new", AtomicFileOptions::LikeReplaced(0666, c.links)), c.error)
        << std::strerror(c.error);
    if (c.error == 0) {
        EXPECT_EQ(ReadBytes(name), "new");
        EXPECT_EQ(fs::is_symlink(name), c.linkStays);
    } else {
        EXPECT_EQ(fs::symlink_status(name).type(), before) << "the thing at the name was replaced";
    }
    EXPECT_EQ(ReadBytes(Path("real/target")), c.targetReplaced ? "new" : "old");
    EXPECT_EQ(Mode(Path("real/target")), 0640u);
    EXPECT_EQ(FolderNames(root_), (std::vector<std::string>{"name", "real"}));
    EXPECT_EQ(FolderNames(Path("real")), (std::vector<std::string>{"fifo", "target"}));
}

INSTANTIATE_TEST_SUITE_P(Places, AtomicFileLinkTest, ::testing::ValuesIn(kLinkCases),
                         [](const auto& c) { return std::string(c.param.name); });

// Leftover temporary files are known by their names: those of this file, whatever its length,
// and no other file's.
TEST_F(AtomicFileTest, ATemporaryFileIsKnownByItsName)
{
    for (const std::string& target : {std::string("vemorin.ini"), std::string(250, 'n')}) {
        CAtomicFile file;
        ASSERT_EQ(file.Open(Path(target)), 0) << target.size();
        const std::string name = fs::path(file.TemporaryPath()).filename();
        EXPECT_EQ(name[0], '.') << "a temporary file that file managers show";
        pid_t process = 0;
        EXPECT_TRUE(CAtomicFile::IsTemporaryName(name, target, process)) << name;
        EXPECT_EQ(process, getpid());
        EXPECT_FALSE(CAtomicFile::IsTemporaryName(name, "other.ini", process)) << name;
    }
}

// Whether the thread sleeps in write(2): the file gives the number of the call it waits in.
bool WaitsInWrite(pid_t thread)
{
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long number = -1;
    return static_cast<bool>(in >> number) && number == SYS_write;
}

std::atomic<int> interruptions{0};

// A signal that interrupts a write to a full pipe makes it return what it had written (a short
// write), and makes the next one, which has written nothing yet, fail with EINTR: the bytes
// still all arrive, in order.
TEST(AtomicFileWriteAllTest, GoesOnThroughShortWritesAndInterruptions)
{
    if (!std::ifstream("/proc/self/syscall"))
        GTEST_SKIP() << "the kernel does not show which call a thread waits in";
    struct sigaction action {
    }, saved{};
    action.sa_handler = [](int) { ++interruptions; };
    ASSERT_EQ(sigaction(SIGUSR1, &action, &saved), 0); // no SA_RESTART
    int pipeEnds[2];
    ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
    const std::string bytes = Pieces(1024);
    std::atomic<pid_t> writer{0};
    std::atomic<bool> returned{false};
    int result = -1;
    std::thread thread([&] {
        writer = static_cast<pid_t>(syscall(SYS_gettid));
        result = CAtomicFile::WriteAll(pipeEnds[1], bytes);
        returned = true;
        close(pipeEnds[1]);
    });
    const pthread_t handle = thread.native_handle();
    for (int sent = 0; sent < 3 && !returned; ++sent) {
        // Each signal once the one before has been handled and the writer waits again.
        while (!returned && (interruptions != sent || writer == 0 || !WaitsInWrite(writer)))
            usleep(1000);
        if (!returned)
            pthread_kill(handle, SIGUSR1);
    }
    std::string got;
    char buffer[65536];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        got.append(buffer, static_cast<size_t>(n));
    thread.join();
    close(pipeEnds[0]);
    sigaction(SIGUSR1, &saved, nullptr);
    EXPECT_EQ(result, 0) << std::strerror(result);
    EXPECT_EQ(interruptions, 3);
    EXPECT_TRUE(got == bytes) << got.size() << " of " << bytes.size() << " bytes arrived";
}

} // namespace
