/*
 * Runs helper processes and in-process CSingleInstance objects against each other to check that
 * the paths of one selection end up in one window. A collector is started gated and reports when
 * its socket is up; the senders then run to their end, and closing the collector's input lets it
 * finish and print what it gathered. That output is compared whole, so the order of the paths
 * counts as well as their bytes. The cases where nobody answers call CSingleInstance directly and
 * look at the role and paths it returns.
 */
#include "app/SingleInstance.h"

#include "common/ChildProcess.h"
#include "common/PrivateTmpTest.h"
#include "common/ScopedEnvironment.h"
#include "common/TempFolderTest.h"
#include "fs/PathUtils.h"
#include "platform/InstanceLock.h"
#include "platform/Mailslot.h"

#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

// The helper run to its end, with nothing on its standard input: its output and exit status.
std::pair<std::string, int> RunHelper(const std::string& helper, const std::vector<std::string>& arguments)
{
    // Output and status come back as one pair, so a test compares both in a single expectation.
    const ChildOutcome outcome = RunChild({.program = helper, .arguments = arguments, .input = ChildStream::Pipe});
    return {outcome.out, outcome.status};
}

// A helper that collects, with a pipe on its standard input: it ends the collection when the
// test closes it.
ChildLaunch Collector(const std::string& helper, const std::vector<std::string>& arguments)
{
    return {.program = helper, .arguments = arguments, .input = ChildStream::Pipe};
}

// Each test gets its own runtime directory, so that the helpers it starts meet only each other.
class SingleInstanceTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        folder_ = root_ + "/vemorin/";
        helper_ = GetModuleDirectory() + "vemorin-instance-helper";
    }
    // Returns only once the collector has its socket up. Without that wait a sender could start
    // first, find nobody and collect for itself. The ASSERT macros need a void function and leave
    // only this one, so a failure here does not stop the calling test.
    void StartCollector(CChildProcess& collector, const std::vector<std::string>& arguments)
    {
        // The helper looks for --gate in its first argument only, so it goes ahead of the others.
        std::vector<std::string> gated{"--gate"};
        gated.insert(gated.end(), arguments.begin(), arguments.end());
        ASSERT_TRUE(collector.Start(Collector(helper_, gated)));
        ASSERT_EQ(collector.ReadLine(), "collecting");
    }

    // Reads root_ while the fixture is constructed, before SetUp runs, so the base class must have
    // set it by then. The helpers inherit the variable from this process.
    CScopedEnvironment runtime_{"XDG_RUNTIME_DIR", root_};
    std::string folder_;
    std::string helper_;
};

// Each sender has exited before the next starts, which fixes the order of the paths. The 3 in
// "window 3" is the number of StartupRequest::PathList, the one kind for which the helper prints a
// list of paths.
TEST_F(SingleInstanceTest, TheFirstInstanceCollectsThePathsOfTheOthers)
{
    // Bytes that are no UTF-8, and characters a shell or a list syntax would act upon.
    const std::string paths[] = {"/srv/data/a b.txt", "/srv/\xFF\xFE raw name", "/srv/'q' \"d\" $(x) `y`,z"};
    CChildProcess collector;
    StartCollector(collector, {"shell", paths[0]});
    for (const std::string& path : {paths[1], paths[2]})
        EXPECT_EQ(RunHelper(helper_, {"shell", path}), std::make_pair(std::string("handed-over\n"), 0));
    // End of input ends the read loop in the helper's hook; until then the collector does not go
    // on to wait for the others.
    collector.CloseInput();
    EXPECT_EQ(collector.ReadAll(), "window 3\npath " + paths[0] + "\npath " + paths[1] + "\npath " + paths[2] + "\n");
    EXPECT_EQ(collector.Wait(), 0);

    // The collection is over: the next instance collects for itself.
    EXPECT_EQ(RunHelper(helper_, {"shell", "/srv/later"}),
              std::make_pair(std::string("window 3\npath /srv/later\n"), 0));
}

struct RelativePathCase {
    const char* name;
    std::string path; // as the sender was given it, in its own folder
    std::string received; // what the collector must get; a relative one after the sender's folder
};

// GoogleTest finds this by argument-dependent lookup and names the case in its messages instead of
// dumping the struct's bytes.
void PrintTo(const RelativePathCase& c, std::ostream* out)
{
    *out << c.name;
}

class RelativeShellPathTest : public SingleInstanceTest, public ::testing::WithParamInterface<RelativePathCase> { };

// The collector runs in another folder than the sender; a relative path is the sender's.
TEST_P(RelativeShellPathTest, ArrivesAbsoluteAgainstTheSendersFolder)
{
    // The folder's own name holds a space and a byte that is no UTF-8, so the part the sender puts
    // in front is checked as raw bytes too.
    const std::string senderFolder = Path("sender \xFF folder");
    ASSERT_EQ(mkdir(senderFolder.c_str(), 0700), 0);
    CChildProcess collector;
    StartCollector(collector, {"shell", "/srv/first"});
    char previous[PATH_MAX];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    // The sender is an object in this process, so the process itself changes folder for the call.
    // The collector was started before and stays where it was. The old folder is restored before
    // the results are checked.
    ASSERT_EQ(chdir(senderFolder.c_str()), 0);
    CSingleInstance sender;
    const CSingleInstance::Collection handed = sender.CollectShellPaths(GetParam().path);
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(handed.role, CSingleInstance::Role::HandedOver);
    collector.CloseInput();
    const std::string& received = GetParam().received;
    // "./sub/../x" must arrive as the sender's folder plus "/sub/../x", while "/srv/./abs" starts
    // with a slash and is expected unchanged, its dot included.
    const std::string expected = received[0] == '/' ? received : senderFolder + "/" + received;
    EXPECT_EQ(collector.ReadAll(), "window 3\npath /srv/first\npath " + expected + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Paths, RelativeShellPathTest,
    ::testing::Values(RelativePathCase{"Name", "data file.txt", "data file.txt"},
                      RelativePathCase{"BytesThatAreNoUtf8", "\xFF\xFE raw", "\xFF\xFE raw"},
                      // "." is dropped; ".." stays for the kernel, which may take it through a link.
                      RelativePathCase{"DotsAsGiven", "./sub/../x", "sub/../x"},
                      RelativePathCase{"AbsoluteUnchanged", "/srv/./abs", "/srv/./abs"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(SingleInstanceTest, ALockAndSocketLeftByADeadCollectorAreTakenOver)
{
    ASSERT_EQ(mkdir(folder_.c_str(), 0700), 0);
    const std::string socketPath = folder_ + kShellMailslotName;
    const std::string lockPath = folder_ + kShellLockName + ".lock";
    // Filled in before the fork, so that the child has nothing left to prepare but its system
    // calls.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socketPath.c_str());
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A collector that dies holding the lock, its socket still bound; system calls only.
        int lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT, 0600);
        int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
        // Neither descriptor is closed by hand. The exit closes both, which releases the flock,
        // but a bound socket's file stays until it is unlinked: just the remains this test needs.
        const bool ok = lockFd >= 0 && flock(lockFd, LOCK_EX) == 0 && fd >= 0 &&
                        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        // _exit skips the exit handlers and stream buffers the child copied from the test program;
        // the status tells the parent whether the setup worked.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    struct stat info { };
    // Makes sure the dead socket is really there, as the rest would prove nothing without it.
    ASSERT_EQ(lstat(socketPath.c_str(), &info), 0);
    ASSERT_TRUE(S_ISSOCK(info.st_mode));

    // Binding to a name that exists fails with EADDRINUSE, so a collector that reports
    // "collecting" has got past the old socket file.
    CChildProcess collector;
    StartCollector(collector, {"shell", "/srv/first"});
    EXPECT_EQ(RunHelper(helper_, {"shell", "/srv/second"}), std::make_pair(std::string("handed-over\n"), 0));
    collector.CloseInput();
    EXPECT_EQ(collector.ReadAll(), "window 3\npath /srv/first\npath /srv/second\n");
}

// The socket's name is made from the collector's process id, so the client can address this one
// instance. The path on its command line must not show up in the list.
TEST_F(SingleInstanceTest, AShellExtInstanceCollectsWhatIsSentToItsOwnSocket)
{
    CChildProcess instance;
    StartCollector(instance, {"shellext", "/ignored/path"});
    platform::CMailslotClient client;
    ASSERT_TRUE(client.Open(folder_, ShellExtMailslotName(static_cast<uint32_t>(instance.Pid()))));
    // The first message is 9 bytes, the 8 of "/srv/one" and a NUL; the second has no NUL. Both
    // forms must give the bare path.
    for (const std::string& message : {std::string("/srv/one\0", 9), std::string("/srv/two")})
        ASSERT_EQ(client.Write(message.data(), message.size()), static_cast<long>(message.size()));
    instance.CloseInput();
    EXPECT_EQ(instance.ReadAll(), "window 3\npath /srv/one\npath /srv/two\n");
}

TEST_F(SingleInstanceTest, AShellExtInstanceWithoutMessagesOpensAnEmptyList)
{
    SingleInstanceTimeouts timeouts;
    timeouts.firstMessage = 20;
    CSingleInstance instance(Path(""), timeouts);
    EXPECT_TRUE(instance.CollectShellExtPaths(0x1234ABCD).empty());
    struct stat info { };
    EXPECT_NE(lstat(Path(ShellExtMailslotName(0x1234ABCD)).c_str(), &info), 0) << "the socket is removed";
    EXPECT_EQ(ShellExtMailslotName(0x1234ABCD), "VemorinMS_1234ABCD");
}

// This process holds the lock but binds no socket, so the instance can neither collect nor hand
// over. Once its three attempts are used up it must keep its path, with the role Alone, rather
// than lose it.
TEST_F(SingleInstanceTest, AHolderThatNeverListensLeavesThePathToThisInstance)
{
    platform::CInstanceLock holder;
    ASSERT_EQ(holder.Create(Path(""), kShellLockName), platform::CInstanceLock::Acquired);
    SingleInstanceTimeouts timeouts;
    timeouts.retryPause = 1;
    timeouts.handOverAttempts = 3;
    CSingleInstance instance(Path(""), timeouts);
    const CSingleInstance::Collection collection = instance.CollectShellPaths("/srv/mine");
    EXPECT_EQ(collection.role, CSingleInstance::Role::Alone);
    EXPECT_EQ(collection.paths, std::vector<std::string>{"/srv/mine"});
}

// The folder does not exist, so here the lock cannot even be created, where in the test above it
// was taken. The outcome is the same.
TEST_F(SingleInstanceTest, WhenNoLockCanBeMadeThePathStaysWithThisInstance)
{
    CSingleInstance instance(Path("") + "missing/");
    const CSingleInstance::Collection collection = instance.CollectShellPaths("/srv/mine");
    EXPECT_EQ(collection.role, CSingleInstance::Role::Alone);
    EXPECT_EQ(collection.paths, std::vector<std::string>{"/srv/mine"});
}

// Another user made /tmp/vemorin-<uid> first, and there is no runtime directory: the files of
// one selection still meet, through the user's cache folder, and the user hears of it once.
class RefusedSharedFolderTest : public PrivateTmpTest {
protected:
    void SetUp() override
    {
        PrivateTmpTest::SetUp();
        // A skip in the base class returns from that SetUp only. Going on from here would make and
        // chown a folder in the machine's real /tmp.
        if (IsSkipped())
            return;
        runtime_.emplace("XDG_RUNTIME_DIR", nullptr);
        cache_.emplace("XDG_CACHE_HOME", Path("cache"));
        shared_ = "/tmp/vemorin-" + std::to_string(geteuid());
        ASSERT_EQ(mkdir(shared_.c_str(), 0700), 0);
        // Giving a folder to another user needs root, which is why this comes after the check for
        // a skip.
        ASSERT_EQ(chown(shared_.c_str(), 65534, 65534), 0);
    }
    // GoogleTest calls this after a skipped SetUp as well; resetting an empty optional does
    // nothing.
    void TearDown() override
    {
        cache_.reset();
        runtime_.reset();
        PrivateTmpTest::TearDown();
    }

    std::string shared_;
    std::optional<CScopedEnvironment> runtime_, cache_;
};

// The two rounds are separate processes, so the second can stay silent only if the first left a
// record on disk. The sender prints no notice in either round.
TEST_F(RefusedSharedFolderTest, TheFilesStillMeetAndTheUserIsToldOnce)
{
    const std::string helper = GetModuleDirectory() + "vemorin-instance-helper";
    // gethostname need not terminate a name it cuts short; the zeroed last byte, kept out of the
    // size passed, does so.
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    const std::string notice = "notice The folder " + shared_ +
                               " can not be used to gather the files of one selection into one window: it belongs to "
                               "another user (nobody, uid 65534).\r\nThe folder " +
                               Path("cache") + "/vemorin/runtime-" + host + "/ is used instead.\n";
    for (const std::string& told : {notice, std::string()}) {
        CChildProcess collector;
        ASSERT_TRUE(collector.Start(Collector(helper, {"--gate", "shell", "/srv/first"})));
        ASSERT_EQ(collector.ReadLine(), "collecting");
        EXPECT_EQ(RunHelper(helper, {"shell", "/srv/second"}), std::make_pair(std::string("handed-over\n"), 0));
        collector.CloseInput();
        EXPECT_EQ(collector.ReadAll(), "window 3\npath /srv/first\npath /srv/second\n" + told);
        EXPECT_EQ(collector.Wait(), 0);
    }
}

// The length decides, not a terminator: in "/a/b" with 4 the literal's own NUL lies outside the
// count. A message that starts with a NUL gives an empty path.
TEST(MessagePathTest, TakesTheBytesUpToTheFirstNulOrTheEnd)
{
    EXPECT_EQ(MessagePath("/a\0/b", 5), "/a");
    EXPECT_EQ(MessagePath("/a/b", 4), "/a/b");
    EXPECT_EQ(MessagePath("\0", 1), "");
    EXPECT_EQ(MessagePath("\xFF/x", 3), "\xFF/x");
}

} // namespace
