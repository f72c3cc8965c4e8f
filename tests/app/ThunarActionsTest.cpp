// Editing Thunar's uca.xml of a user with many actions of their own: the program's entry goes
// in and out again and every other byte stays. The edit is linear in the file's size: a file
// of 4 MiB is edited several times within the suite's normal time (it took minutes while each
// action was searched to the end of the file).

#include "app/ThunarActions.h"

#include "app/IntegrationFiles.h"
#include "common/TempFolderTest.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;

constexpr const char* kProgram = "/opt/vemorin/vemorin";
constexpr const char* kVerb = "Open with vemorin";

// One of the user's actions, in Thunar's layout.
std::string UsersAction(std::size_t number)
{
    const std::string n = std::to_string(number);
    return "<action>\n\t<icon>utilities-terminal</icon>\n\t<name>Action " + n + "</name>\n\t<unique-id>1600000000" + n +
           "-1</unique-id>\n\t<command>exo-open --working-directory %f --launch TerminalEmulator " + n +
           "</command>\n\t<description>Example for a custom action</description>\n\t<patterns>*</patterns>\n"
           "\t<startup-notify/>\n\t<directories/>\n</action>\n";
}

// Actions of the user's up to `bytes`.
std::string ActionsFile(std::size_t bytes)
{
    std::string file = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n";
    for (std::size_t number = 0; file.size() < bytes; ++number)
        file += UsersAction(number);
    return file + "</actions>\n";
}

class ThunarActionsTest : public TempFolderTest {
protected:
    std::string Uca() const { return Path("config/Thunar/uca.xml"); }
};

TEST_F(ThunarActionsTest, ALargeFileIsEditedWhole)
{
    const std::string users = ActionsFile(std::size_t(4) << 20);
    ASSERT_GT(users.size(), std::size_t(4) << 20);
    ASSERT_EQ(ReplaceFileContent(Uca(), users, 0644), 1);

    // Nothing of the program's to remove: every action is looked at.
    ASSERT_EQ(RemoveThunarAction(Path("config"), kProgram), 1);
    EXPECT_TRUE(ReadBytes(Uca()) == users);

    ASSERT_EQ(AddThunarAction(Path("config"), kProgram, kVerb), 1);
    const std::string added = ReadBytes(Uca());
    const std::string element = ThunarActionElement(kProgram, kVerb);
    EXPECT_TRUE(added == users.substr(0, users.size() - 11) + element + "</actions>\n");
    // Again: the earlier entry, the file's last action, is replaced, not doubled.
    ASSERT_EQ(AddThunarAction(Path("config"), kProgram, kVerb), 1);
    EXPECT_TRUE(ReadBytes(Uca()) == added);

    ASSERT_EQ(RemoveThunarAction(Path("config"), kProgram), 1);
    EXPECT_TRUE(ReadBytes(Uca()) == users);
}

// The program's entry near the start of a large file goes, with its line; the rest stays.
TEST_F(ThunarActionsTest, AnEntryNearTheStartOfALargeFileIsRemoved)
{
    const std::string element = ThunarActionElement(kProgram, kVerb);
    const std::string users = ActionsFile(std::size_t(4) << 20);
    std::string withEntry = users;
    withEntry.insert(withEntry.find("</action>\n") + 10, "  " + element);
    ASSERT_EQ(ReplaceFileContent(Uca(), withEntry, 0600), 1);
    ASSERT_EQ(RemoveThunarAction(Path("config"), kProgram), 1);
    EXPECT_TRUE(ReadBytes(Uca()) == users);
    EXPECT_EQ(fs::status(Uca()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// A text without </actions> is no actions file of Thunar's: adding refuses it, and removing
// leaves it too, even where it holds an action with the program's id.
TEST_F(ThunarActionsTest, AFileOfAnotherShapeIsNotEdited)
{
    const std::string other = "<action>\n<unique-id>" + ThunarActionId(kProgram) + "</unique-id>\n</action>\n</actio";
    ASSERT_EQ(ReplaceFileContent(Uca(), other, 0644), 1);
    EXPECT_EQ(RemoveThunarAction(Path("config"), kProgram), 1);
    EXPECT_EQ(ReadBytes(Uca()), other);
    EXPECT_EQ(AddThunarAction(Path("config"), kProgram, kVerb), 0);
    EXPECT_EQ(ReadBytes(Uca()), other);
}

// Actions lie inside <actions>: one that would only close past the last </actions> is none,
// and removing it would take the end of the file with it.
TEST(ThunarActionEditTest, AnActionClosingPastTheActionsIsNotTaken)
{
    const std::string file = "<actions>\n<action><unique-id>" + ThunarActionId(kProgram) +
                             "</unique-id>\n</actions>\n</action>\n";
    EXPECT_EQ(WithoutThunarAction(file, ThunarActionId(kProgram)), file);
}

// A text the user left unfinished (an <action> never closed) before the program's entry: the
// entry is the action that ends at its </action>, so removing it takes the entry alone.
TEST(ThunarActionEditTest, AnUnclosedActionBeforeTheEntryStays)
{
    const std::string element = ThunarActionElement(kProgram, kVerb);
    for (const std::string& users : {std::string("<actions>\n<action><name>half</name>\n</actions>\n"),
                                     std::string("<actions><action><action>\n</actions>")}) {
        const std::string added = WithThunarAction(users, element);
        ASSERT_NE(added.find(element), std::string::npos) << added;
        const std::size_t close = users.rfind("</actions>");
        const std::string expected = users[close - 1] == '\n' ? users
                                                              : users.substr(0, close) + "\n" + users.substr(close);
        EXPECT_EQ(WithoutThunarAction(added, ThunarActionId(kProgram)), expected);
    }
}

} // namespace
