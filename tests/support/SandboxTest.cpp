// The sandbox (platform/Sandbox.h) on this machine's kernel: what a confined process may still
// do and what it is refused. Confinement cannot be lifted, so every case runs in a child process
// that confines itself, tries one thing and tells how it went.

#include "platform/Sandbox.h"
#include "common/FileBytes.h"
#include "common/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <thread>

namespace {

// Paths of the folders a case works in.
struct Folders {
    std::string output; // the folder of the output's temporary file
    std::string writable; // a folder a database tool may write in
    std::string elsewhere; // a folder nothing may be written in
};

// 0 when the attempt succeeded, else the error it met.
using Attempt = std::function<int(const Folders&)>;

// The argument is evaluated before the body runs, so errno still belongs to the call made in the
// argument. On success the result is 0, whatever errno was left holding.
int Errno(bool ok)
{
    return ok ? 0 : errno;
}

int OpenForWrite(const std::string& path)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    close(fd);
    return 0;
}

int StartThread(const Folders&)
{
    // join() returns only after the lambda has ended, so this plain bool can be read afterwards
    // without a lock. A thread that cannot be created throws instead, and its error code becomes
    // the outcome.
    bool ran = false;
    try {
        std::thread([&ran] { ran = true; }).join();
    } catch (const std::system_error& error) {
        return error.code().value();
    }
    return ran ? 0 : EINVAL;
}

int StartProcess(const Folders&)
{
    const pid_t child = fork();
    // The grandchild leaves through _exit, so it runs no exit handlers and flushes no stdio
    // buffers copied from the test process.
    if (child == 0)
        _exit(0);
    if (child < 0)
        return errno;
    waitpid(child, nullptr, 0);
    return 0;
}

int UseMemoryFile(const Folders&)
{
    const int fd = memfd_create("case", MFD_CLOEXEC);
    if (fd < 0)
        return errno;
    // The chain stops at the first step that fails, which leaves that step's errno in place. The
    // file holds 5 bytes and is extended to 4096 so that the whole mapping is backed by it.
    const bool ok = write(fd, "bytes", 5) == 5 && ftruncate(fd, 4096) == 0 &&
                    mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0) != MAP_FAILED;
    // Saved before close(), which may change errno.
    const int error = errno;
    close(fd);
    return ok ? 0 : error;
}

int MakeSocket(const Folders&)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    close(fd);
    return 0;
}

int ReadFile(const Folders& folders)
{
    // ReadBytes hands back contents and no error here, so any mismatch is reported as EIO.
    return ReadBytes(folders.elsewhere + "/kept") == "kept" ? 0 : EIO;
}

struct SandboxCase {
    const char* name;
    bool databaseTool; // the policy of a database tool, else that of an analysis
    Attempt attempt;
    bool allowed;
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const SandboxCase& c, std::ostream* os)
{
    *os << c.name;
}

class SandboxAttempts : public ::testing::TestWithParam<SandboxCase> { };

INSTANTIATE_TEST_SUITE_P(
    Cases, SandboxAttempts,
    ::testing::Values(
        SandboxCase{"AThreadStarts", false, StartThread, true},
        SandboxCase{"NoProcessStarts", false, StartProcess, false},
        SandboxCase{"AMemoryFileIsWrittenAndMapped", false, UseMemoryFile, true},
        SandboxCase{"NoSocketIsMade", false, MakeSocket, false},
        SandboxCase{"ADatabaseToolMakesNoSocket", true, MakeSocket, false},
        SandboxCase{"FilesAreRead", false, ReadFile, true},
        SandboxCase{"TheTemporaryFileIsRenamedInItsFolder", false,
                    [](const Folders& f) {
                        return Errno(rename((f.output + "/.tmp").c_str(), (f.output + "/rows").c_str()) == 0);
                    },
                    true},
        SandboxCase{"NothingIsRenamedElsewhere", false,
                    [](const Folders& f) {
                        // The source file exists and the target is in the same folder, so a
                        // refusal cannot be mistaken for a missing file.
                        return Errno(rename((f.elsewhere + "/kept").c_str(), (f.elsewhere + "/moved").c_str()) == 0);
                    },
                    false},
        SandboxCase{"NothingIsRemovedElsewhere", false,
                    [](const Folders& f) { return Errno(unlink((f.elsewhere + "/kept").c_str()) == 0); }, false},
        SandboxCase{"AnAnalysisOpensNothingForWriting", false,
                    [](const Folders& f) { return OpenForWrite(f.output + "/new"); }, false},
        SandboxCase{"ADatabaseToolWritesInItsFolder", true,
                    [](const Folders& f) { return OpenForWrite(f.writable + "/compiled.mgc"); }, true},
        SandboxCase{"ADatabaseToolWritesNowhereElse", true,
                    [](const Folders& f) { return OpenForWrite(f.elsewhere + "/compiled.mgc"); }, false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_P(SandboxAttempts, AreAllowedOrRefused)
{
    if (!platform::ProbeSandbox().Full())
        GTEST_SKIP() << "this kernel does not offer both mechanisms";
    CTempFolder folder;
    const Folders folders{folder.MakeDirectory("output"), folder.MakeDirectory("writable"),
                          folder.MakeDirectory("elsewhere")};
    // Laid out before the fork, while nothing is confined yet.
    folder.Write("output/.tmp", "rows");
    folder.Write("elsewhere/kept", "kept");
    platform::SandboxPolicy policy;
    if (GetParam().databaseTool) {
        policy.openForWrite = true;
        policy.writableFolders = {folders.writable};
    } else {
        policy.fileFolders = {folders.output};
    }
    // Set for both policies, so the cases that rename or remove elsewhere test the limit on
    // folders, not a ban on the operation.
    policy.renameAndRemove = true;
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        // Errors are positive and success is 0, so -1 can only mean that the confinement was not
        // complete and the attempt was not made.
        int outcome = -1;
        if (platform::EnterSandbox(policy).Full())
            outcome = GetParam().attempt(folders);
        [[maybe_unused]] const ssize_t n = write(report[1], &outcome, sizeof outcome);
        _exit(0);
    }
    // With the parent's copy of the write end closed, a child that dies without reporting gives
    // end of file. Otherwise read() would wait forever.
    close(report[1]);
    // Stays -2 if nothing arrives, which is distinct from the child's own -1.
    int outcome = -2;
    EXPECT_EQ(read(report[0], &outcome, sizeof outcome), static_cast<ssize_t>(sizeof outcome));
    close(report[0]);
    waitpid(child, nullptr, 0);
    ASSERT_NE(outcome, -1) << "the child was not confined";
    if (GetParam().allowed) {
        EXPECT_EQ(outcome, 0) << std::strerror(outcome);
    } else {
        EXPECT_NE(outcome, 0);
        // Only these errors count as a refusal. An attempt that failed with ENOENT, say, would be
        // nonzero and still fail the case.
        EXPECT_TRUE(outcome == EPERM || outcome == EACCES || outcome == EXDEV) << std::strerror(outcome);
    }
    // Checked from the unconfined parent after every case, so an attempt that reported an error
    // but still changed the file is noticed.
    EXPECT_EQ(ReadBytes(folders.elsewhere + "/kept"), "kept");
}

} // namespace
