/*
 * Pins down the results of the path helpers, from those that split, resolve and compare paths as
 * text to those that ask or change the file system. Several table-driven suites compare the
 * returned number as well as the output string, which starts out as "stale" to show that a refused
 * call still overwrites it. The suite on the temporary folder creates real directories, links and
 * files and checks what the helpers made with std::filesystem.
 */
#include "fs/PathUtils.h"

#include "common/CaseName.h"
#include "common/TempFolderTest.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace fsys = std::filesystem;

namespace {

class PathTempDir : public TempFolderTest { };

// Serves both the ResolvePath and the MakeRelativePath tables. The expected string is compared
// even when the result is 0.
struct TwoPathCase {
    std::string base;
    std::string path;
    std::string expected;
    int result;
};

void PrintTo(const TwoPathCase& c, std::ostream* os)
{
    *os << "base '" << c.base << "' path '" << c.path << "'";
}

// Uses both paths because bases repeat within a table, and GoogleTest needs a different name for
// each case of a suite.
std::string NameOf(const ::testing::TestParamInfo<TwoPathCase>& info)
{
    return "base_" + CaseName(info.param.base) + "_path_" + CaseName(info.param.path);
}

} // namespace

TEST(ExtractDirectoryTest, KeepsTheTrailingSlashAndRefusesWhatDoesNotFit)
{
    std::string out = "stale";
    EXPECT_EQ(ExtractDirectory("/x/prog", out), 1);
    EXPECT_EQ(out, "/x/");
    // A name without a slash has no directory part: the call returns 0 and clears the earlier
    // result.
    EXPECT_EQ(ExtractDirectory("prog", out), 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(ExtractDirectory("/prog", out), 1);
    EXPECT_EQ(out, "/");
    // "/x/" needs 3 bytes and a terminator.
    EXPECT_EQ(ExtractDirectory("/x/prog", out, 3), 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(ExtractDirectory("/x/prog", out, 4), 1);
}

TEST(ExtractDirectoryTest, OutMayBeTheInput)
{
    std::string path = "/usr/bin/vemorin";
    // Input and output are the same string, so the function must not clear the output before it
    // has read the input.
    EXPECT_EQ(ExtractDirectory(path, path), 1);
    EXPECT_EQ(path, "/usr/bin/");
}

class FileExtensionTest : public ::testing::TestWithParam<std::pair<std::string, std::string>> { };

TEST_P(FileExtensionTest, IsTheTextAfterTheLastDotOfTheName)
{
    EXPECT_EQ(GetFileExtension(GetParam().first), GetParam().second);
}

// The dot is looked for in the last component, so the one in "/a.b/file" does not count. A leading
// dot does, which makes "profile" the extension of ".profile".
INSTANTIATE_TEST_SUITE_P(Paths, FileExtensionTest,
                         ::testing::Values(std::pair{"/a.b/file", ""}, std::pair{"file.tar.gz", "gz"},
                                           std::pair{"/x/noext", ""}, std::pair{"/x/name.", ""},
                                           std::pair{"/x/.profile", "profile"},
                                           // A backslash is a name character, not a separator.
                                           std::pair{"/x/a.b\\c", "b\\c"}),
                         [](const auto& p) { return CaseName(p.param.first); });

TEST(PathKindTest, AbsoluteAndRelativeFollowTheLeadingSlash)
{
    EXPECT_EQ(IsRelativePath("/x"), 0);
    // An empty path is neither relative nor absolute: both functions return 0 for it.
    EXPECT_EQ(IsRelativePath(""), 0);
    EXPECT_EQ(IsRelativePath("x/y"), 1);
    // Drive-style names are plain relative names here.
    EXPECT_EQ(IsRelativePath("c:x"), 1);
    EXPECT_EQ(IsRelativePath("C:\\x"), 1);
    EXPECT_EQ(IsAbsolutePath("/x"), 1);
    EXPECT_EQ(IsAbsolutePath("x"), 0);
    EXPECT_EQ(IsAbsolutePath(""), 0);
}

class ResolvePathTest : public ::testing::TestWithParam<TwoPathCase> { };

TEST_P(ResolvePathTest, ResolvesLexicallyAgainstTheBase)
{
    const TwoPathCase& c = GetParam();
    std::string out = "stale";
    EXPECT_EQ(ResolvePath(c.base, c.path, out), c.result);
    EXPECT_EQ(out, c.expected);
}

// "db/./x/../y" below /app becomes /app/db/y: the dot is dropped and ".." takes x away. At the
// root ".." has no effect, so "../../.." from /app/ ends at "/". A slash at the end is kept, so
// "./" gives "/app/" while "." gives "/app". "..x" is an ordinary name.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResolvePathTest,
    ::testing::Values(TwoPathCase{"/app/", "../db", "/db", 1}, TwoPathCase{"/app/", "/m", "/m", 1},
                      TwoPathCase{"/app/", "./", "/app/", 1}, TwoPathCase{"/app/", "", "/app/", 1},
                      TwoPathCase{"/app", "db/./x/../y", "/app/db/y", 1}, TwoPathCase{"/app/", ".", "/app", 1},
                      TwoPathCase{"/app/", "../../..", "/", 1}, TwoPathCase{"/app/", "a//b/", "/app/a/b/", 1},
                      TwoPathCase{"/app/", "/x/../../y", "/y", 1}, TwoPathCase{"/app/", "..x/y", "/app/..x/y", 1},
                      // Bytes that are not UTF-8 pass unchanged.
                      TwoPathCase{"/app/",
                                  "n\xE9"
                                  "e.bin",
                                  "/app/n\xE9"
                                  "e.bin",
                                  1}),
    NameOf);

TEST(ResolvePathTest, DefaultBaseIsTheExecutableDirectory)
{
    std::string out;
    ASSERT_EQ(ResolvePath("", "magic", out), 1);
    // An empty base stands for the directory of the running program. GetModuleDirectory returns it
    // with a slash at the end, so the name can be appended as it is.
    EXPECT_EQ(out, GetModuleDirectory() + "magic");
    ASSERT_EQ(ResolvePath("", "./", out), 1);
    EXPECT_EQ(out, GetModuleDirectory());
}

TEST(ResolvePathTest, TakesARelativeBaseAgainstTheCurrentDirectoryWithoutChangingIt)
{
    std::string before = fsys::current_path().string();
    std::string out;
    // The base becomes the current directory plus "/sub", and ".." takes "sub" away again, which
    // leaves the current directory plus "/x".
    ASSERT_EQ(ResolvePath("sub", "../x", out), 1);
    EXPECT_EQ(out, before + "/x");
    EXPECT_EQ(fsys::current_path().string(), before);
}

TEST(ResolvePathTest, ResultLongerThanPathMaxIsRefused)
{
    std::string out = "stale";
    // The name alone fills kPathBufferSize bytes, so together with "/app/" the result is too long.
    // The call returns 0 and clears the output.
    EXPECT_EQ(ResolvePath("/app/", std::string(kPathBufferSize, 'a'), out), 0);
    EXPECT_EQ(out, "");
}

TEST(ResolvePathTest, PathMayBeTheOutString)
{
    std::string path = "../db";
    // The second argument is read and the third written, and both are the same string, so the
    // relative path must be used before the result replaces it.
    ASSERT_EQ(ResolvePath("/app/bin/", path, path), 1);
    EXPECT_EQ(path, "/app/db");
}

class MakeRelativePathTest : public ::testing::TestWithParam<TwoPathCase> { };

TEST_P(MakeRelativePathTest, ProducesTheRelativeForm)
{
    const TwoPathCase& c = GetParam();
    std::string out = "stale";
    EXPECT_EQ(MakeRelativePath(c.base, c.path, out), c.result);
    EXPECT_EQ(out, c.expected);
}

// The result goes up once for each part of the base that the path does not share: from "/app/bin/"
// to "/app/db" that is bin, which gives "../db". Parts are compared whole, so "/app2/x" is not
// below "/app". The same directory gives "./". If either path is not absolute, the result is 0 and
// the output is the path unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, MakeRelativePathTest,
    ::testing::Values(TwoPathCase{"/app", "/data/magic", "../data/magic", 1}, TwoPathCase{"/app", "/app/db", "db", 1},
                      TwoPathCase{"/app/", "/app/db/", "db/", 1}, TwoPathCase{"/app", "/app", "./", 1},
                      TwoPathCase{"/app/", "/app/", "./", 1}, TwoPathCase{"/app/bin", "/app", "../", 1},
                      TwoPathCase{"/app/bin/", "/app/db", "../db", 1}, TwoPathCase{"/app", "/app2/x", "../app2/x", 1},
                      TwoPathCase{"/app", "/app//db", "db", 1}, TwoPathCase{"/", "/usr/x", "usr/x", 1},
                      // Names differing in case are different directories.
                      TwoPathCase{"/App", "/app/db", "../app/db", 1}, TwoPathCase{"/app", "db", "db", 0},
                      TwoPathCase{"", "/x", "/x", 0}, TwoPathCase{"/app", "", "", 0}),
    NameOf);

struct BaseCase {
    const char* name;
    std::string path;
    bool isDirectory;
    // Decides whether a directory gets its parent as base, as "/x/data" gives "/x/", or itself. A
    // file gets its parent either way.
    bool parentForDirectories;
    std::string base;
};

class BaseDirectoryOfTest : public ::testing::TestWithParam<BaseCase> { };

TEST_P(BaseDirectoryOfTest, FollowsTheParentBaseRule)
{
    const BaseCase& c = GetParam();
    EXPECT_EQ(BaseDirectoryOf(c.path, c.isDirectory, c.parentForDirectories), c.base);
}

// The root has no parent, so its base is empty when the parent is asked for. A name without a
// slash comes back as its own base.
INSTANTIATE_TEST_SUITE_P(Cases, BaseDirectoryOfTest,
                         ::testing::Values(BaseCase{"ChosenFolder", "/data", true, false, "/data"},
                                           BaseCase{"ChosenFolderWithSlash", "/data/", true, false, "/data/"},
                                           BaseCase{"DroppedFolder", "/x/data", true, true, "/x/"},
                                           BaseCase{"DroppedFolderWithSlash", "/x/data/", true, true, "/x/"},
                                           BaseCase{"File", "/x/a.txt", false, false, "/x/"},
                                           BaseCase{"FileBelowTheRoot", "/a.txt", false, true, "/"},
                                           BaseCase{"DroppedRoot", "/", true, true, ""},
                                           BaseCase{"RelativeName", "data", true, true, "data"},
                                           BaseCase{"Empty", "", false, true, ""}),
                         [](const ::testing::TestParamInfo<BaseCase>& test) { return std::string(test.param.name); });

struct NameCase {
    const char* name;
    std::string path;
    std::string base;
    std::string itemName;
};

class NameBelowBaseTest : public ::testing::TestWithParam<NameCase> { };

TEST_P(NameBelowBaseTest, IsThePathAfterTheBase)
{
    EXPECT_EQ(NameBelowBase(GetParam().path, GetParam().base), GetParam().itemName);
}

// The name starts after the separator, whether or not the base ends in a slash; an empty base
// takes off just the leading slash. A path that is not below the base comes back whole, and so
// does the base itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, NameBelowBaseTest,
    ::testing::Values(NameCase{"BaseWithSlash", "/data/sub/a", "/data/", "sub/a"},
                      NameCase{"BaseWithoutSlash", "/data/sub/a", "/data", "sub/a"},
                      NameCase{"Root", "/data/a", "/", "data/a"}, NameCase{"EmptyBase", "/data/a", "", "data/a"},
                      NameCase{"TheBaseItself", "/data", "/data", "/data"},
                      // Cut by the base's length alone, these would name other files.
                      NameCase{"OutsideTheBase", "/usr/share/doc/copyright", "/tmp/prefix/",
                               "/usr/share/doc/copyright"},
                      NameCase{"BaseOfAnotherJob", "/usr/bin/pod2text", "/home/u/docs", "/usr/bin/pod2text"},
                      NameCase{"LongerBase", "/x", "/longer/than/the/path", "/x"}),
    [](const ::testing::TestParamInfo<NameCase>& test) { return std::string(test.param.name); });

struct InsideCase {
    const char* name;
    std::string directory;
    std::string path;
    int result;
    std::string relative;
};

class LocateInsideTest : public ::testing::TestWithParam<InsideCase> { };

TEST_P(LocateInsideTest, GivesThePlaceBelowTheDirectory)
{
    std::string relative = "stale";
    EXPECT_EQ(LocateInside(GetParam().directory, GetParam().path, relative), GetParam().result);
    EXPECT_EQ(relative, GetParam().relative);
}

// An empty string goes with both answers: result 1 means the directory itself and 0 means outside,
// so callers have to look at the number. "/wine/prefix2/x" begins with the text of "/wine/prefix",
// but no slash follows there, so it is outside. Slashes at the end are dropped from the place
// returned.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocateInsideTest,
    ::testing::Values(InsideCase{"Itself", "/wine/prefix", "/wine/prefix", 1, ""},
                      InsideCase{"Below", "/wine/prefix", "/wine/prefix/drive_c/x", 1, "drive_c/x"},
                      InsideCase{"TrailingSlashes", "/wine/prefix/", "/wine/prefix/drive_c/", 1, "drive_c"},
                      InsideCase{"RootHoldsAll", "/", "/proc/self", 1, "proc/self"},
                      InsideCase{"RootItself", "/", "/", 1, ""},
                      InsideCase{"TheRootIsOutside", "/wine/prefix", "/", 0, ""},
                      InsideCase{"Parent", "/wine/prefix", "/wine", 0, ""},
                      InsideCase{"Sibling", "/wine/prefix", "/wine/other", 0, ""},
                      InsideCase{"NameThatStartsAlike", "/wine/prefix", "/wine/prefix2/x", 0, ""},
                      // Letter case tells names apart here.
                      InsideCase{"OtherCase", "/wine/prefix", "/wine/Prefix/x", 0, ""},
                      InsideCase{"NoDirectory", "", "/x", 0, ""}),
    [](const ::testing::TestParamInfo<InsideCase>& test) { return std::string(test.param.name); });

TEST(RemoveLastPathComponentTest, StopsAtTheRoot)
{
    std::string path = "/a/b/";
    EXPECT_EQ(RemoveLastPathComponent(path), 1);
    EXPECT_EQ(path, "/a");
    // The last component below the root is kept, so repeated calls end at "/a" with 0 and do not
    // reach "/".
    EXPECT_EQ(RemoveLastPathComponent(path), 0);
    EXPECT_EQ(path, "/a");

    path = "/x//y";
    // The doubled slash goes together with the name: "/x//y" becomes "/x" and not "/x/".
    EXPECT_EQ(RemoveLastPathComponent(path), 1);
    EXPECT_EQ(path, "/x");

    // A refused path must stay untouched. In "//a" nothing but slashes stands before the name, so
    // it is treated like "/a".
    for (std::string stays : {"/", "//a", "name"}) {
        path = stays;
        EXPECT_EQ(RemoveLastPathComponent(path), 0) << stays;
        EXPECT_EQ(path, stays);
    }
    path.clear();
    EXPECT_EQ(RemoveLastPathComponent(path), 0);
}

TEST(RemoveTrailingSlashTest, RemovesOneSlashButKeepsTheRoot)
{
    std::string path;
    EXPECT_EQ(RemoveTrailingSlash(path), 0);
    path = "/a//";
    EXPECT_EQ(RemoveTrailingSlash(path), 1);
    EXPECT_EQ(path, "/a/");
    // The result 1 does not mean that a slash was removed: "/a" and "/" return 1 and stay as they
    // are, while the empty path above gives 0.
    path = "/a";
    EXPECT_EQ(RemoveTrailingSlash(path), 1);
    EXPECT_EQ(path, "/a");
    path = "/";
    EXPECT_EQ(RemoveTrailingSlash(path), 1);
    EXPECT_EQ(path, "/");
}

TEST(ModulePathTest, NamesThisTestProgram)
{
    std::string path = GetModulePath();
    ASSERT_TRUE(IsAbsolutePath(path));
    // Ties the test to its executable, which has to be built under the name fs_tests.
    EXPECT_EQ(fsys::path(path).filename(), "fs_tests");
    std::string directory = GetModuleDirectory();
    EXPECT_EQ(directory + "fs_tests", path);
    EXPECT_TRUE(IsDirectory(directory));
}

TEST_F(PathTempDir, IsDirectoryFollowsLinksAndRejectsFiles)
{
    fsys::create_directory(Path("d"));
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // it is looked at.
    std::ofstream(Path("f")) << "x";
    fsys::create_directory_symlink(Path("d"), Path("link"));
    EXPECT_TRUE(IsDirectory(Path("d")));
    EXPECT_TRUE(IsDirectory(Path("link")));
    EXPECT_FALSE(IsDirectory(Path("f")));
    EXPECT_FALSE(IsDirectory(Path("missing")));
    EXPECT_FALSE(IsDirectory(""));
}

TEST_F(PathTempDir, CreateDirectoryTreeCreatesMissingParents)
{
    // One call creates all three levels, and neither the doubled slash nor the one at the end
    // disturbs it. A directory that already exists counts as success too, as the second call
    // shows.
    EXPECT_EQ(CreateDirectoryTree(Path("a/b//c/")), 1);
    EXPECT_TRUE(fsys::is_directory(Path("a/b/c")));
    // Existing, with a trailing slash.
    EXPECT_EQ(CreateDirectoryTree(Path("a/b/")), 1);
    EXPECT_EQ(CreateDirectoryTree(""), 0);
}

TEST_F(PathTempDir, CreateDirectoryTreeFailsWhereAFileIsInTheWay)
{
    std::ofstream(Path("file")) << "x";
    // That the name exists is not enough: it has to be a directory. A file higher up in the path
    // makes the call fail as well, and the last check makes sure that the file was not replaced.
    EXPECT_EQ(CreateDirectoryTree(Path("file")), 0);
    EXPECT_EQ(CreateDirectoryTree(Path("file/sub/deeper")), 0);
    EXPECT_TRUE(fsys::is_regular_file(Path("file")));
}

TEST_F(PathTempDir, CreateFileDirectoryCreatesTheFoldersOfAFile)
{
    EXPECT_EQ(CreateFileDirectory(Path("x/y/options.ini")), 1);
    EXPECT_TRUE(fsys::is_directory(Path("x/y")));
    // The last component is taken as the file's name, so its folders are created but the file is
    // not.
    EXPECT_FALSE(fsys::exists(Path("x/y/options.ini")));
    // With the folders in place the call succeeds again, so it can be made before each write.
    EXPECT_EQ(CreateFileDirectory(Path("x/y/options.ini")), 1);
}
