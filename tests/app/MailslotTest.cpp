/*
 * Covers passing messages between processes through a Unix datagram socket, a lock file with one
 * holder at a time, and the choice of a private folder for such files. The mailslot tests start a
 * server whose callbacks store messages and failures in the fixture, send through the client or a
 * raw socket, and compare only after WaitIdle or Stop, since a sent message is merely queued. The
 * folder tests prepare good and bad folders on disk and check which are accepted. Cases that
 * involve another user's files or processes need root.
 */
#include "platform/Mailslot.h"

#include "common/PrivateTmpTest.h"
#include "common/ScopedEnvironment.h"
#include "common/TempFolderTest.h"
#include "platform/InstanceLock.h"
#include "platform/RuntimeFolder.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>

namespace {

// Serves as both uid and gid. The expected refusal text in the last table spells out this number
// and its user name, so they have to change together.
constexpr uid_t kOtherUser = 65534;

class MailslotTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        // Folder and slot name are joined without a separator, so the folder has to end in a
        // slash.
        folder_ = root_ + "/";
    }

    // Static because the server takes a plain function pointer; the fixture comes back through
    // userData. Building the string from pointer and size keeps zero bytes inside a message, and
    // the lock is needed because messages may arrive while the test's own thread is busy.
    static void OnMessage(const char* message, std::size_t size, void* userData)
    {
        auto* self = static_cast<MailslotTest*>(userData);
        std::lock_guard<std::mutex> guard(self->lock_);
        self->received_.emplace_back(message, size);
    }
    // The error is an errno value. The tests read failures_ without the lock, at points where no
    // server that was given this callback is running.
    static void OnFailure(platform::MailslotFailure failure, int error, void* userData)
    {
        auto* self = static_cast<MailslotTest*>(userData);
        std::lock_guard<std::mutex> guard(self->lock_);
        self->failures_.emplace_back(failure, error);
    }

    // A datagram from a socket of the test's own, as any process of the user could send it.
    bool SendRaw(const std::string& name, const std::string& bytes)
    {
        int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Bypasses the client, so sizes it might turn down still reach the server. strcpy does not
        // check the length: folder and name must fit into sun_path with their terminator.
        std::strcpy(address.sun_path, (folder_ + name).c_str());
        const ssize_t sent = sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&address),
                                    sizeof address);
        close(fd);
        return sent == static_cast<ssize_t>(bytes.size());
    }

    // Returns a copy, so that the caller compares without holding the lock.
    std::vector<std::string> Received()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return received_;
    }

    std::string folder_;
    std::mutex lock_;
    std::vector<std::string> received_;
    std::vector<std::pair<platform::MailslotFailure, int>> failures_;
};

TEST_F(MailslotTest, MessagesArriveWholeAndInOrder)
{
    platform::CMailslotServer server(folder_, "slot", OnMessage, this, OnFailure);
    ASSERT_EQ(server.Start(), 1);
    // The explicit length 3 keeps the zero byte, which a plain literal would lose. The last
    // message, kMaxMailslotMessage - 1 letters plus the terminator, has exactly the greatest size
    // allowed, and the third shows that a terminator is not required.
    const std::vector<std::string> messages = {
        std::string("/a\0", 3), std::string(600, 'x') + '\0', // longer than 512 bytes
        "/no/terminator", std::string(platform::kMaxMailslotMessage - 1, 'p') + '\0', // the longest path
    };
    platform::CMailslotClient client;
    ASSERT_EQ(client.Open(folder_, "slot"), 1);
    for (const std::string& message : messages)
        ASSERT_EQ(client.Write(message.data(), message.size()), static_cast<long>(message.size()));
    // Write returns once the kernel has the message, so the test waits for delivery before it
    // compares.
    EXPECT_EQ(server.WaitIdle(10), 1);
    EXPECT_EQ(Received(), messages);
    EXPECT_EQ(server.Stop(200), 1);
    EXPECT_EQ(server.RefusedCount(), 0u);
    EXPECT_TRUE(failures_.empty());
}

TEST_F(MailslotTest, AMessageLargerThanOnePathIsRefused)
{
    platform::CMailslotServer server(folder_, "slot", OnMessage, this);
    ASSERT_EQ(server.Start(), 1);
    // One byte over the limit is the smallest message to be refused. The short one that follows
    // proves that a refusal neither stops the server nor damages the next message.
    ASSERT_TRUE(SendRaw("slot", std::string(platform::kMaxMailslotMessage + 1, 'o')));
    ASSERT_TRUE(SendRaw("slot", std::string(70000, 'o')));
    ASSERT_TRUE(SendRaw("slot", "/after"));
    server.Stop(200);
    EXPECT_EQ(Received(), std::vector<std::string>{"/after"});
    EXPECT_EQ(server.RefusedCount(), 2u);
}

TEST_F(MailslotTest, AMessageOfAnotherUserIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "sending as another user needs root";
    platform::CMailslotServer server(folder_, "slot", OnMessage, this);
    ASSERT_EQ(server.Start(), 1);
    // Filled in before the fork, because the child may only make system calls.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, (folder_ + "slot").c_str());
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Reaches the socket while still allowed to, then becomes somebody else: the kernel
        // states the sender as it is when the message goes. Only system calls from here on.
        int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
        // The group is changed first: after setuid the process no longer has the right to change
        // it.
        if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0)
            _exit(2);
        // 12 is the 11 letters of the path plus the terminator. _exit skips the exit handlers and
        // buffered output copied from the parent, and the codes 2 and 3 tell a failed preparation
        // from a failed send.
        _exit(send(fd, "/from/other", 12, MSG_NOSIGNAL) == 12 ? 0 : 3);
    }
    int status = 0;
    // Waiting here puts the other user's message in the queue before ours, so the order is certain
    // and the refusal comes first.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the other user's message was sent";
    ASSERT_TRUE(SendRaw("slot", "/from/us"));
    server.Stop(200);
    EXPECT_EQ(Received(), std::vector<std::string>{"/from/us"});
    EXPECT_EQ(server.RefusedCount(), 1u);
}

TEST_F(MailslotTest, WhatWasSentBeforeStopIsDeliveredAndLaterWritesFail)
{
    platform::CMailslotServer server(folder_, "slot", OnMessage, this);
    ASSERT_EQ(server.Start(), 1);
    platform::CMailslotClient client;
    ASSERT_EQ(client.Open(folder_, "slot"), 1);
    for (int i = 0; i < 200; ++i) {
        const std::string message = "/p" + std::to_string(i);
        ASSERT_EQ(client.Write(message.data(), message.size()), static_cast<long>(message.size()));
    }
    // No WaitIdle before this: Stop itself has to deliver all that is still queued.
    server.Stop(200);
    EXPECT_EQ(Received().size(), 200u);
    // The client is still connected to a socket that is now closed; either error is accepted for
    // that.
    EXPECT_EQ(client.Write("/late", 5), -1);
    EXPECT_TRUE(errno == EPIPE || errno == ECONNREFUSED) << std::strerror(errno);
    platform::CMailslotClient another;
    EXPECT_EQ(another.Open(folder_, "slot"), 0);
    // ENOENT, not ECONNREFUSED, shows that Stop also removed the name from the folder.
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(MailslotTest, TheSocketIsPrivateAndALiveNameIsNotTaken)
{
    platform::CMailslotServer server(folder_, "slot", OnMessage, this);
    ASSERT_EQ(server.Start(), 1);
    struct stat info { };
    // lstat looks at the name itself, so a link to a socket would not pass.
    ASSERT_EQ(lstat((folder_ + "slot").c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    platform::CMailslotServer second(folder_, "slot", OnMessage, this, OnFailure);
    EXPECT_EQ(second.Start(), 0);
    ASSERT_EQ(failures_.size(), 1u);
    EXPECT_EQ(failures_[0], std::make_pair(platform::MailslotFailure::Creation, EADDRINUSE));
    // The failed second start must leave the first server's name in place, or this message would
    // not arrive.
    ASSERT_TRUE(SendRaw("slot", "/still/first"));
    server.Stop(200);
    EXPECT_EQ(Received(), std::vector<std::string>{"/still/first"});
}

TEST_F(MailslotTest, ANameLeftByAnEndedServerIsTakenOver)
{
    int stale = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, (folder_ + "slot").c_str());
    ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Closing a bound socket does not remove its name. What stays behind refuses connections, and
    // that tells a dead server from a live one.
    close(stale);
    platform::CMailslotClient client;
    EXPECT_EQ(client.Open(folder_, "slot"), 0);
    EXPECT_EQ(errno, ECONNREFUSED);

    platform::CMailslotServer server(folder_, "slot", OnMessage, this);
    ASSERT_EQ(server.Start(), 1);
    ASSERT_TRUE(SendRaw("slot", "/new"));
    server.Stop(200);
    EXPECT_EQ(Received(), std::vector<std::string>{"/new"});
}

TEST_F(MailslotTest, StopAndWaitIdleOfAServerThatDoesNotRunReturnAtOnce)
{
    platform::CMailslotServer server(folder_, "slot", OnMessage, this);
    EXPECT_EQ(server.Stop(200), 1);
    // With no time limit, a wait for something that never runs would hang the test instead of
    // failing it.
    EXPECT_EQ(server.WaitIdle(platform::CMailslotServer::kInfinite), 1);
    // 200 more letters exceed what sun_path can hold, so Start fails before there is a socket;
    // waiting must still return at once after that.
    platform::CMailslotServer tooLong(folder_ + std::string(200, 'd') + "/", "slot", OnMessage, this, OnFailure);
    EXPECT_EQ(tooLong.Start(), 0);
    EXPECT_EQ(tooLong.WaitIdle(platform::CMailslotServer::kInfinite), 1);
    ASSERT_EQ(failures_.size(), 1u);
    EXPECT_EQ(failures_[0], std::make_pair(platform::MailslotFailure::Creation, ENAMETOOLONG));
}

class InstanceLockTest : public TempFolderTest { };

TEST_F(InstanceLockTest, OneHolderAtATime)
{
    // Both locks live in one process, so exclusion has to work between objects. The classic fcntl
    // record locks belong to the process and would let the second one in.
    platform::CInstanceLock first, second;
    ASSERT_EQ(first.Create(root_ + "/", "name"), platform::CInstanceLock::Acquired);
    EXPECT_EQ(second.Create(root_ + "/", "name"), platform::CInstanceLock::HeldElsewhere);
    struct stat info { };
    ASSERT_EQ(stat(Path("name.lock").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    first.Release();
    EXPECT_EQ(second.Create(root_ + "/", "name"), platform::CInstanceLock::Acquired);
}

TEST_F(InstanceLockTest, ALinkInPlaceOfTheLockFileIsRefused)
{
    // The link points to nothing, so opening it with O_CREAT and following it would create
    // "elsewhere".
    ASSERT_EQ(symlink(Path("elsewhere").c_str(), Path("name.lock").c_str()), 0);
    platform::CInstanceLock lock;
    EXPECT_EQ(lock.Create(root_ + "/", "name"), platform::CInstanceLock::Failed);
    EXPECT_NE(access(Path("elsewhere").c_str(), F_OK), 0) << "nothing was created through the link";
}

class RuntimeFolderTest : public TempFolderTest {
protected:
    CScopedEnvironment runtime_{"XDG_RUNTIME_DIR"}; // the test sets it
};

TEST_F(RuntimeFolderTest, OnlyAFolderOfTheUserThatNobodyElseEntersIsPrivate)
{
    EXPECT_EQ(platform::EnsurePrivateFolder(Path("fresh")), 1);
    struct stat info { };
    ASSERT_EQ(stat(Path("fresh").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // A folder that already exists and is private is accepted again, so repeated calls agree.
    EXPECT_EQ(platform::EnsurePrivateFolder(Path("fresh")), 1);

    ASSERT_EQ(mkdir(Path("open").c_str(), 0755), 0);
    // The umask can take bits away from mkdir's mode; under 077 the folder would come out as 0700
    // and be accepted.
    ASSERT_EQ(chmod(Path("open").c_str(), 0755), 0);
    EXPECT_EQ(platform::EnsurePrivateFolder(Path("open")), 0);
    // The target was accepted above, so only being a link can be the reason for this refusal.
    ASSERT_EQ(symlink(Path("fresh").c_str(), Path("link").c_str()), 0);
    EXPECT_EQ(platform::EnsurePrivateFolder(Path("link")), 0);
    WriteBytes(Path("file"), "x");
    EXPECT_EQ(platform::EnsurePrivateFolder(Path("file")), 0);
    // Missing parents are not created.
    EXPECT_EQ(platform::EnsurePrivateFolder(Path("no/parent")), 0);
    EXPECT_EQ(platform::EnsurePrivateFolder(""), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(mkdir(Path("theirs").c_str(), 0700), 0);
        ASSERT_EQ(chown(Path("theirs").c_str(), kOtherUser, kOtherUser), 0);
        EXPECT_EQ(platform::EnsurePrivateFolder(Path("theirs")), 0);
    }
}

TEST_F(RuntimeFolderTest, TheRuntimeDirectoryIsUsedOnlyWhenItIsPrivate)
{
    const std::string fallback = "/tmp/vemorin-" + std::to_string(geteuid()) + "/";
    setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
    EXPECT_EQ(platform::PrivateRuntimeFolder(), root_ + "/vemorin/");
    // The same folder as before, now open to others: only its mode has changed, and that alone
    // brings the fallback.
    ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
    EXPECT_EQ(platform::PrivateRuntimeFolder(), fallback);
    ASSERT_EQ(chmod(root_.c_str(), 0700), 0);
    // A relative path is refused as well, since it would mean another folder for each working
    // directory.
    setenv("XDG_RUNTIME_DIR", "relative/run", 1);
    EXPECT_EQ(platform::PrivateRuntimeFolder(), fallback);
}

// What the test puts at the shared path before the choice is made.
enum class SharedFolder { Missing, OtherUsers, OpenToOthers, Link, File };

struct SharedFolderCase {
    const char* name;
    SharedFolder found;
    const char* reason; // empty: the shared folder is used
};

// GoogleTest finds this by argument type and prints the case's name instead of its raw bytes.
void PrintTo(const SharedFolderCase& c, std::ostream* out)
{
    *out << c.name;
}

// Without a runtime directory the shared /tmp folder is used when it is the user's own;
// anything else there is refused, named, and replaced by a folder in the user's cache.
class SharedRuntimeFolderTest : public PrivateTmpTest, public ::testing::WithParamInterface<SharedFolderCase> { };

TEST_P(SharedRuntimeFolderTest, IsUsedOnlyWhenPrivateAndReplacedOtherwise)
{
    const std::string shared = "/tmp/vemorin-" + std::to_string(geteuid());
    switch (GetParam().found) {
    case SharedFolder::Missing: break;
    case SharedFolder::OtherUsers:
        // Created with the right mode, so that the owner is the only thing wrong.
        ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
        ASSERT_EQ(chown(shared.c_str(), kOtherUser, kOtherUser), 0);
        break;
    case SharedFolder::OpenToOthers:
        ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
        // Set separately, because the umask would reduce a 0777 given to mkdir.
        ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
        break;
    case SharedFolder::Link: ASSERT_EQ(symlink(root_.c_str(), shared.c_str()), 0); break;
    case SharedFolder::File: WriteBytes(shared, "x"); break;
    }
    CScopedEnvironment runtime("XDG_RUNTIME_DIR", nullptr);
    CScopedEnvironment cache("XDG_CACHE_HOME", Path("cache").c_str());
    const platform::RuntimeFolderChoice choice = platform::ChooseRuntimeFolder();
    const std::string reason = GetParam().reason;
    if (reason.empty()) {
        EXPECT_EQ(choice.folder, shared + "/");
        EXPECT_EQ(choice.refused, "");
        return;
    }
    // Zeroed and passed one byte short, so the name is terminated even if gethostname cuts it off.
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    const std::string replacement = Path("cache") + "/vemorin/runtime-" + host;
    EXPECT_EQ(choice.folder, replacement + "/");
    // The refused folder is reported without the trailing slash that the chosen one carries.
    EXPECT_EQ(choice.refused, shared);
    EXPECT_EQ(choice.refusedReason, reason);
    EXPECT_NE(choice.refusedIdentity, "");
    struct stat info { };
    ASSERT_EQ(lstat(replacement.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

INSTANTIATE_TEST_SUITE_P(Found, SharedRuntimeFolderTest,
                         ::testing::Values(SharedFolderCase{"Missing", SharedFolder::Missing, ""},
                                           SharedFolderCase{"OtherUsers", SharedFolder::OtherUsers,
                                                            "it belongs to another user (nobody, uid 65534)"},
                                           SharedFolderCase{"OpenToOthers", SharedFolder::OpenToOthers,
                                                            "other users may enter it"},
                                           SharedFolderCase{"Link", SharedFolder::Link, "it is a symbolic link"},
                                           SharedFolderCase{"File", SharedFolder::File, "it is not a folder"}),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace
