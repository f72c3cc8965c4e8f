#include "app/FileManagerCommands.h"

#include "common/ChildProcess.h"
#include "common/ScopedEnvironment.h"
#include "common/TempFolderTest.h"
#include "fs/PathUtils.h"
#include "platform/FileManager.h"
#include "support/Descriptor.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <future>
#include <memory>

namespace {

TEST(FileUriTest, EncodesEveryByteThatIsNotPlain)
{
    EXPECT_EQ(platform::FileUri("/srv/a b/c,d"), "file:///srv/a%20b/c%2Cd");
    // Bytes are encoded one by one, not as characters: 0xFF, which is never valid UTF-8, becomes
    // %FF, and the two bytes of one accented letter become %C3%A9.
    EXPECT_EQ(platform::FileUri("/x/\xFF\xC3\xA9%'\"$"), "file:///x/%FF%C3%A9%25%27%22%24");
    EXPECT_EQ(platform::FileUri("/A-z_0.9~"), "file:///A-z_0.9~");
}

TEST(ContainingFolderTest, IsTheFolderThatHoldsTheItem)
{
    EXPECT_EQ(ContainingFolder("/srv/a/file"), "/srv/a/");
    // A trailing slash does not count as a level: the folder's parent is returned, not the folder
    // itself.
    EXPECT_EQ(ContainingFolder("/srv/a/folder/"), "/srv/a/");
    EXPECT_EQ(ContainingFolder("/srv"), "/");
    // The root lies in no folder, and the empty answer says so; FailuresAreReported relies on
    // this.
    EXPECT_EQ(ContainingFolder("/"), "");
    EXPECT_EQ(ContainingFolder(""), "");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(ContainingFolder("relative"), std::string(cwd) + "/");
}

// Runs one of the commands and waits for its outcome, which comes from another thread.
bool Outcome(void (*command)(const std::string&, FileCommandDone), const std::string& path)
{
    // Shared because a lambda that captured a std::promise directly could not be copied, and so
    // that the promise outlives set_value even when this function has already returned.
    auto promise = std::make_shared<std::promise<bool>>();
    std::future<bool> outcome = promise->get_future();
    // The command must call back exactly once: a second set_value would throw, and without a call
    // get() would wait forever.
    command(path, [promise](bool shown) { promise->set_value(shown); });
    return outcome.get();
}

// A session bus of the test's own, without service activation, so that a file manager answers
// only when the test starts one. xdg-open is a stand-in that records its arguments.
class FileManagerCommandsTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        mkdir(Path("items").c_str(), 0700);
        // A space, a comma and a byte that is not UTF-8 in the name show whether it survives the
        // encoding.
        item_ = Path("items/a b,c \xFF.txt");
        WriteBytes(item_, "x");
    }
    void TearDown() override
    {
        // The manager goes before the bus it is connected to, and both before the folder that
        // holds their files.
        manager_.reset();
        bus_.reset();
        TempFolderTest::TearDown();
    }

    void InstallOpener(int exitStatus)
    {
        // Writes one line per argument and appends, so two commands leave two lines in order; the
        // exit status is what the command sees as success or failure.
        WriteBytes(Path("xdg-open"), "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + Path("opened") + "'\nexit " +
                                         std::to_string(exitStatus) + "\n");
        chmod(Path("xdg-open").c_str(), 0755);
    }

    void StartBus()
    {
        WriteBytes(
            Path("bus.conf"),
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>session</type><listen>unix:path=" +
                Path("bus") +
                "</listen>"
                "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                "<allow eavesdrop=\"true\"/>"
                "<allow own=\"*\"/></policy></busconfig>\n");
        bus_ = std::make_unique<CChildProcess>();
        // With --nofork the daemon stays the direct child that bus_ holds, and the printed address
        // tells that it is listening.
        ASSERT_TRUE(bus_->Start({.program = "/usr/bin/dbus-daemon",
                                 .arguments = {"--config-file=" + Path("bus.conf"), "--nofork", "--print-address=1"}}));
        const std::string address = bus_->ReadLine();
        ASSERT_FALSE(address.empty());
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    }

    bool StartFileManager()
    {
        const std::string program = GetModuleDirectory() + "vemorin-filemanager-standin";
        if (access(program.c_str(), X_OK) != 0)
            return false;
        manager_ = std::make_unique<CChildProcess>();
        return manager_->Start({.program = program, .arguments = {Path("calls")}}) && manager_->ReadLine() == "ready";
    }

    CScopedEnvironment path_{"PATH",
                             root_ + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")};
    // Nothing listens at this path, so a test that starts no bus cannot reach the one of the
    // user's session.
    CScopedEnvironment busAddress_{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + Path("no-bus")};
    std::unique_ptr<CChildProcess> bus_;
    std::unique_ptr<CChildProcess> manager_;
    std::string item_;
};

TEST_F(FileManagerCommandsTest, WithoutASessionBusTheFolderIsOpened)
{
    InstallOpener(0);
    EXPECT_TRUE(Outcome(OpenFileLocation, item_));
    // The trailing slash is ignored here too: the folder opened is root_, which holds "items".
    EXPECT_TRUE(Outcome(ShowFileProperties, Path("items") + "/"));
    EXPECT_EQ(ReadBytes(Path("opened")), Path("items/") + "\n" + root_ + "/\n");
}

TEST_F(FileManagerCommandsTest, FailuresAreReported)
{
    InstallOpener(3);
    EXPECT_FALSE(Outcome(OpenFileLocation, item_));
    EXPECT_FALSE(Outcome(ShowFileProperties, item_));
    EXPECT_FALSE(Outcome(OpenFileLocation, "/"));
    EXPECT_FALSE(Outcome(OpenFileLocation, ""));
}

TEST_F(FileManagerCommandsTest, ABusWithoutAFileManagerFallsBackToTheFolder)
{
    if (access("/usr/bin/dbus-daemon", X_OK) != 0)
        GTEST_SKIP() << "no dbus-daemon";
    StartBus();
    InstallOpener(0);
    EXPECT_TRUE(Outcome(OpenFileLocation, item_));
    EXPECT_EQ(ReadBytes(Path("opened")), Path("items/") + "\n");
}

// A bus that takes the connection and never says a word: the call gives up at its timeout, and
// the folder is opened instead.
TEST_F(FileManagerCommandsTest, ABusThatNeverAnswersFallsBackToTheFolder)
{
    // The kernel completes connections to a listening socket by itself, up to the backlog, so the
    // client connects although accept is never called.
    const CDescriptor listener(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_TRUE(listener.Valid());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = Path("silent-bus");
    ASSERT_LT(path.size(), sizeof address.sun_path);
    // copy() adds no terminator; the zeroed address and the strict size check above provide it.
    path.copy(address.sun_path, path.size());
    ASSERT_EQ(bind(listener.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener.Get(), 4), 0);
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + path).c_str(), 1);
    InstallOpener(0);
    EXPECT_TRUE(Outcome(OpenFileLocation, item_));
    EXPECT_EQ(ReadBytes(Path("opened")), Path("items/") + "\n");
}

TEST_F(FileManagerCommandsTest, TheFileManagerShowsTheItemWhenItAnswers)
{
    if (access("/usr/bin/dbus-daemon", X_OK) != 0)
        GTEST_SKIP() << "no dbus-daemon";
    StartBus();
    if (!StartFileManager())
        GTEST_SKIP() << "no file manager stand-in was built";
    // Installed although it should not run, so that a needless fallback would leave the "opened"
    // file.
    InstallOpener(0);
    EXPECT_TRUE(Outcome(OpenFileLocation, item_));
    EXPECT_TRUE(Outcome(ShowFileProperties, Path("items") + "/"));
    const std::string uri = platform::FileUri(item_);
    EXPECT_EQ(ReadBytes(Path("calls")),
              "ShowItems " + uri + "\nShowItemProperties " + platform::FileUri(Path("items")) + "\n");
    EXPECT_NE(access(Path("opened").c_str(), F_OK), 0) << "nothing was opened besides";
}

} // namespace
