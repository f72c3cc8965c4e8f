// The desktop's MIME database read from files laid out in other ways than the system's, and
// its answers after the object that read them has moved.

#include "engine/DesktopMimeDatabase.h"

#include "common/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace {

using Types = std::vector<std::string>;

class DesktopMimeFiles : public ::testing::Test {
protected:
    CDesktopMimeDatabase Read() const { return CDesktopMimeDatabase({folder_.Path("mime")}); }

    CTempFolder folder_;
};

TEST_F(DesktopMimeFiles, AreReadHoweverTheirLinesAndWordsAreLaidOut)
{
    // Upper case all through the files, a name that is not ASCII, no line end after the last
    // line; aliases split at tabs, at runs of spaces and across a line end.
    folder_.Write("mime/globs2", "# comment\n\n40:TEXT/X-Long-NAME-Here:*.LNH\n50:Image/X-A:*.\xC3\xA4\n"
                                 "60:text/x-last:*.End");
    folder_.Write("mime/aliases", "  application/X-Old\tapplication/x-NEW\n\ntext/x-one\n   text/x-two");
    folder_.Write("mime/subclasses", "TEXT/X-LONG-NAME-HERE\ttext/x-ONE\r\n");
    const CDesktopMimeDatabase database = Read();
    EXPECT_EQ(database.TypesForName("a.lnh"), Types{"text/x-long-name-here"});
    EXPECT_EQ(database.TypesForName("b.\xC3\xA4"), Types{"image/x-a"});
    EXPECT_EQ(database.TypesForName("c.END"), Types{"text/x-last"});
    EXPECT_EQ(database.Canonical("Application/x-OLD"), "application/x-new");
    EXPECT_EQ(database.Canonical("text/x-one"), "text/x-two");
    EXPECT_TRUE(database.IsA("text/x-long-name-here", "text/x-two"));
}

TEST_F(DesktopMimeFiles, GiveEveryGlobThatFitsAName)
{
    folder_.Write("mime/globs2", "80:a/keynote:*.key\n60:a/lib:*.so.[0-9]*\n60:t/py:*.py\n50:a/pgp:*.KEY\n"
                                 "50:t/man:*.[1-9]\n50:a/lib:*.so.1\n50:a/old:*.so\n");
    folder_.Write("mime/aliases", "a/old a/lib\n");
    const CDesktopMimeDatabase database = Read();
    using Globs = std::vector<std::pair<std::string, bool>>;
    const auto globs = [&](const std::string& name) {
        Globs found;
        for (const CDesktopMimeDatabase::NameGlob& glob : database.GlobsForName(name))
            found.emplace_back(glob.type, glob.pattern);
        std::sort(found.begin(), found.end());
        return found;
    };
    EXPECT_EQ(database.TypesForName("server.key"), Types{"a/keynote"});
    EXPECT_EQ(globs("server.Key"), (Globs{{"a/keynote", false}, {"a/pgp", false}}));
    EXPECT_EQ(globs("libc.so.6-gdb.py"), (Globs{{"a/lib", true}, {"t/py", false}}));
    EXPECT_EQ(globs("tclsh8.6"), (Globs{{"t/man", true}}));
    // A type that a pattern and an extension both give, the second by an alias, is an extension's.
    EXPECT_EQ(globs("libz.so.1"), (Globs{{"a/lib", false}, {"t/man", true}}));
    EXPECT_EQ(globs("libz.so"), (Globs{{"a/lib", false}}));
    EXPECT_EQ(globs("notes"), Globs{});
}

// The user's folder may name a type by an alias that only the system's folder defines.
TEST_F(DesktopMimeFiles, FollowAnAliasFromAnotherFolder)
{
    folder_.Write("user/mime/subclasses", "a/old-name b/base\n");
    folder_.Write("user/mime/globs2", "50:a/old-name:*.q\n");
    folder_.Write("mime/aliases", "a/old-name a/new-name\n");
    const CDesktopMimeDatabase database({folder_.Path("user/mime"), folder_.Path("mime")});
    EXPECT_EQ(database.TypesForName("f.q"), Types{"a/new-name"});
    EXPECT_TRUE(database.IsA("a/new-name", "b/base"));
}

TEST_F(DesktopMimeFiles, GiveTheSameAnswersAfterTheDatabaseMoved)
{
    // Files short enough to be held inside the string objects themselves.
    folder_.Write("mime/globs2", "5:A/X:*.q\n");
    folder_.Write("mime/aliases", "a/x b/y\n");
    folder_.Write("mime/subclasses", "a/x c/z\n");
    CDesktopMimeDatabase moved;
    {
        CDesktopMimeDatabase read = Read();
        moved = std::move(read);
    }
    EXPECT_EQ(moved.TypesForName("f.Q"), Types{"b/y"});
    EXPECT_TRUE(moved.IsA("b/y", "c/z"));
    const CDesktopMimeDatabase constructed(std::move(moved));
    EXPECT_EQ(constructed.TypesForName("f.q"), Types{"b/y"});
}

} // namespace
