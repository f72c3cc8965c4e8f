// Loading databases that cannot serve: each load fails at once with a message that names the
// file and the reason, instead of hanging on a FIFO, reading a device or a sparse file without
// end, or accepting a database without a single entry (every file would be "data").

#include "LoadedLibrary.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace {

// One complete entry. In a folder it makes the database loadable, so that a refusal is due to the
// item placed beside it.
const char kEntry[] = "0\tstring\tVEMO\tVemorin sample\n";

// One database that must be refused. The making is a function and not a ready path, because the
// folder exists only once the test runs.
struct LoadCase {
    const char* name;
    // Makes the database inside the folder; returns the path to load and the file that the
    // message must name (the same, or the culprit inside a source folder).
    std::function<std::pair<std::string, std::string>(const fs::path& folder)> make;
    // What the message must hold besides the path: the reason.
    const char* reason;
};

// Shows a failing case by its name, as the function inside has nothing readable to print.
void PrintTo(const LoadCase& c, std::ostream* os)
{
    *os << c.name;
}

// Creates the file or replaces its content. The unnamed stream is closed at the end of the
// statement, so a load that follows sees all the bytes.
void Write(const fs::path& p, const std::string& bytes)
{
    std::ofstream(p, std::ios::binary) << bytes;
}

// Creates an empty file and then only raises its size, so on file systems with holes 100 GB take
// almost no space. The braces matter: with parentheses the line would declare a variable named p
// instead of opening the file.
std::string Sparse(const fs::path& p, uintmax_t size)
{
    std::ofstream{p};
    fs::resize_file(p, size);
    return p.string();
}

// For cases where the path that is loaded is itself the culprit the message must name.
std::pair<std::string, std::string> Same(const fs::path& p)
{
    return {p.string(), p.string()};
}

// Makes a folder that would load by itself and returns it; the cases add one bad item to it and
// expect that item, not the folder, in the message.
fs::path SourceFolder(const fs::path& folder)
{
    fs::create_directories(folder / "db");
    Write(folder / "db" / "sample", kEntry);
    return folder / "db";
}

class Unloadable : public ::testing::TestWithParam<LoadCase> {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the six X's in place, so it needs a buffer it may
        // change, which data() of a non-const string gives.
        std::string pattern = (fs::temp_directory_path() / "lm64-load-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        cookie_ = Library().open(0);
        ASSERT_NE(cookie_, nullptr);
    }
    void TearDown() override
    {
        Library().close(cookie_);
        fs::remove_all(folder_);
    }
    fs::path folder_;
    void* cookie_ = nullptr;
};

TEST_P(Unloadable, FailsWithTheFileAndTheReason)
{
    // The case builds its database now, inside the fresh folder; path is what gets loaded and
    // named is what the message must mention.
    const auto [path, named] = GetParam().make(folder_);
    EXPECT_EQ(Library().load(cookie_, path.c_str()), -1);
    const char* error = Library().error(cookie_);
    ASSERT_NE(error, nullptr);
    // Copied once the pointer is known not to be null, since a string cannot be built from null.
    const std::string text = error;
    EXPECT_NE(text.find(named), std::string::npos) << text;
    EXPECT_NE(text.find(GetParam().reason), std::string::npos) << text;
}

// The reasons tell similar refusals apart: "neither a folder nor a regular file" does not contain
// "not a regular file", so a FIFO given as a source path and one given as a .mgc file expect
// different messages.
INSTANTIATE_TEST_SUITE_P(
    Databases, Unloadable,
    ::testing::Values(LoadCase{"EmptyFolder",
                               [](const fs::path& f) {
                                   fs::create_directories(f / "db");
                                   return Same(f / "db");
                               },
                               "holds no magic entry"},
                      LoadCase{"FolderOfCommentsOnly",
                               [](const fs::path& f) {
                                   fs::create_directories(f / "db");
                                   // A source file that can be read without error and still yields
                                   // nothing, so the refusal must rest on the number of entries
                                   // and not on a failed read.
                                   Write(f / "db" / "notes", "# nothing but a comment\n");
                                   return Same(f / "db");
                               },
                               "holds no magic entry"},
                      LoadCase{"EmptyCompiledFile",
                               [](const fs::path& f) {
                                   Write(f / "db.mgc", "");
                                   return Same(f / "db.mgc");
                               },
                               "not a compiled magic database"},
                      LoadCase{"ZeroFilledCompiledFile",
                               [](const fs::path& f) {
                                   Write(f / "db.mgc", std::string(376 * 100, '\0'));
                                   return Same(f / "db.mgc");
                               },
                               "not a compiled magic database"},
                      LoadCase{"Nonexistent", [](const fs::path& f) { return Same(f / "nothing-here"); },
                               "No such file or directory"},
                      LoadCase{"Fifo",
                               [](const fs::path& f) {
                                   // No process ever writes to this FIFO, so a plain open for
                                   // reading would wait without end.
                                   mkfifo((f / "db").c_str(), 0644);
                                   return Same(f / "db");
                               },
                               "neither a folder nor a regular file"},
                      LoadCase{"DeviceOfEndlessZeros", [](const fs::path&) { return Same("/dev/zero"); },
                               "neither a folder nor a regular file"},
                      LoadCase{"FolderHoldingASparseFileOf100GB",
                               [](const fs::path& f) {
                                   const fs::path db = SourceFolder(f);
                                   // 100 shifted by 30 is 107374182400 bytes, which needs the wide
                                   // type; in a 32-bit int the shift would overflow. The file goes
                                   // into the folder that the line above has created.
                                   return std::pair(db.string(), Sparse(db / "huge", uintmax_t{100} << 30));
                               },
                               "larger than"},
                      LoadCase{"FolderHoldingAFifo",
                               [](const fs::path& f) {
                                   const fs::path db = SourceFolder(f);
                                   mkfifo((db / "pipe").c_str(), 0644);
                                   return std::pair(db.string(), (db / "pipe").string());
                               },
                               "not a regular file"},
                      LoadCase{"FolderHoldingALinkToADevice",
                               [](const fs::path& f) {
                                   const fs::path db = SourceFolder(f);
                                   // The link itself is harmless to list; the refusal has to come
                                   // from looking at what it points to, and the message must name
                                   // the link and not the device.
                                   fs::create_symlink("/dev/zero", db / "zeros");
                                   return std::pair(db.string(), (db / "zeros").string());
                               },
                               "not a regular file"},
                      LoadCase{"CompiledFileThatIsAFifo",
                               [](const fs::path& f) {
                                   mkfifo((f / "db.mgc").c_str(), 0644);
                                   return Same(f / "db.mgc");
                               },
                               "not a regular file"},
                      LoadCase{"SparseCompiledFileOf100GB",
                               [](const fs::path& f) {
                                   // The same size as in the folder case, but here the file is the
                                   // database itself and so both the path and the culprit.
                                   const std::string db = Sparse(f / "db.mgc", uintmax_t{100} << 30);
                                   return std::pair(db, db);
                               },
                               "larger than"}),
    [](const auto& test) { return test.param.name; });

} // namespace

namespace {

// libmagic's default list names a folder that is empty beside its compiled file (Debian's
// /usr/share/misc/magic): the compiled file is the database there, while a folder that holds
// sources is always loaded from them.
TEST(EmptyFolderBesideCompiledFile, LoadsTheCompiledFile)
{
    // One cookie loads the same path twice, first with the folder empty and then with a source in
    // it, and the answer for one sample shows which database was used.
    std::string pattern = (fs::temp_directory_path() / "lm64-default-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    fs::create_directories(folder / "magic");
    // The compiled file stands beside the folder under the same name with .mgc added, which is
    // where libmagic looks for it. Removing the folder at the end deletes the link and not its
    // target.
    fs::create_symlink(ExecutableFolder() + "magic.mgc", folder / "magic.mgc");
    void* cookie = Library().open(0);
    ASSERT_NE(cookie, nullptr);
    const std::string sample = (folder / "sample.txt").string();
    // The text begins with VEMO, so the answer is "Vemorin sample" if the source entry is loaded
    // and plain "ASCII text" if only the compiled database is.
    Write(sample, "VEMO and some text\n");
    EXPECT_EQ(Library().load(cookie, (folder / "magic").c_str()), 0) << Library().error(cookie);
    EXPECT_STREQ(Library().file(cookie, sample.c_str()), "ASCII text");
    // From here the folder is no longer empty, and the second load must prefer it although the
    // compiled file is still there.
    Write(folder / "magic" / "sample", kEntry);
    EXPECT_EQ(Library().load(cookie, (folder / "magic").c_str()), 0) << Library().error(cookie);
    EXPECT_STREQ(Library().file(cookie, sample.c_str()), "Vemorin sample");
    Library().close(cookie);
    fs::remove_all(folder);
}

} // namespace

namespace {

// A cookie can answer from the database another cookie has loaded, without reading the files
// again: an edit of the files in between does not reach it, and a cookie without a database
// has nothing to share.
TEST(SharedDatabase, AnswersFromTheOtherCookiesLoadEvenAfterAnEdit)
{
    std::string pattern = (fs::temp_directory_path() / "lm64-share-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    const fs::path db = SourceFolder(folder);
    const std::string sample = (folder / "sample.txt").string();
    Write(sample, "VEMO and some text\n");
    // Three cookies with different parts: one loads the files, one only borrows, and one stays
    // without a database.
    void* loaded = Library().open(0);
    void* sharing = Library().open(0);
    void* empty = Library().open(0);
    ASSERT_TRUE(loaded && sharing && empty);
    ASSERT_EQ(Library().load(loaded, db.c_str()), 0) << Library().error(loaded);
    // Edited after the load and before the sharing, so a cookie that read the files itself would
    // answer "Edited sample".
    Write(db / "sample", "0\tstring\tVEMO\tEdited sample\n");

    // The parameter takes the address of the variable that holds the other cookie, not the cookie
    // itself.
    EXPECT_EQ(Library().setparam(sharing, LM64_PARAM_SHARE_DATABASE, &loaded), 0);
    EXPECT_STREQ(Library().file(sharing, sample.c_str()), "Vemorin sample");
    const Identified shared = ReadExtended(sharing, Library().file(sharing, sample.c_str()));
    ASSERT_FALSE(shared.matches.empty());
    // Naming itself gives the cookie nothing to borrow, as it has loaded nothing.
    EXPECT_EQ(Library().setparam(empty, LM64_PARAM_SHARE_DATABASE, &empty), -1);
    void* none = Library().open(0);
    // The borrower already has a database here; asking to share with a cookie that has none must
    // still be reported as a failure.
    EXPECT_EQ(Library().setparam(sharing, LM64_PARAM_SHARE_DATABASE, &none), -1);

    Library().close(none);
    Library().close(empty);
    // The borrower is closed before the cookie that loaded the database, so the opposite order is
    // not covered by this test.
    Library().close(sharing);
    Library().close(loaded);
    fs::remove_all(folder);
}

} // namespace
