// A folder of sources is compiled once and read from the user's cache after that: a stored
// compile is what the next load reads, an edit is always seen, anything that another user could
// have changed is passed over, and the cache keeps only a few entries.

#include "LoadedLibrary.h"
#include "common/ScopedEnvironment.h"
#include "common/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

void WriteRule(const fs::path& folder, const std::string& description)
{
    fs::create_directories(folder);
    std::ofstream(folder / "rules", std::ios::binary) << "0\tstring\tVEMO\t" << description << "\n";
}

// File times move in clock ticks; a compile is only kept for files older than the current tick.
void Settle()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

std::string Slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class CompiledCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::ofstream(Sample(), std::ios::binary) << "VEMO and more\n";
        cacheHome_.emplace("XDG_CACHE_HOME", (Root() / "cache").c_str());
    }

    fs::path Root() const { return root_.Root(); }
    fs::path Sample() const { return Root() / "sample"; }
    fs::path Cache() const { return Root() / "cache" / "vemorin" / "compiled-magic"; }

    // A load in a cookie of its own, released after it: the next load reads the database again.
    std::string Answer(const fs::path& db) const
    {
        void* cookie = Library().open(0);
        std::string answer = "(no cookie)";
        if (cookie) {
            answer = Library().load(cookie, db.c_str()) == 0 ? Library().file(cookie, Sample().c_str())
                                                             : std::string("load failed: ") + Library().error(cookie);
            Library().close(cookie);
        }
        return answer;
    }

    // The cache entry whose key names the folder: stem + ".key" and stem + ".mgc". The entry of
    // the joined compile that names the files of the entries is passed over.
    fs::path EntryOf(const fs::path& db) const
    {
        for (const auto& e : fs::directory_iterator(Cache()))
            if (const std::string key = Slurp(e.path()); e.path().extension() == ".key" &&
                                                         key.find(db.string() + "|") != std::string::npos &&
                                                         key.find("joined sources") == std::string::npos)
                return e.path().parent_path() / e.path().stem();
        return {};
    }

    // Stores compiles of a "Vemorin sample" folder and a "Planted answer" one, then puts the
    // second's compiled file in the place of the first's.
    fs::path PlantAnswer()
    {
        const fs::path db = Root() / "db", other = Root() / "other";
        WriteRule(db, "Vemorin sample");
        WriteRule(other, "Planted answer");
        Settle();
        EXPECT_EQ(Answer(db), "Vemorin sample");
        EXPECT_EQ(Answer(other), "Planted answer");
        const fs::path entry = EntryOf(db), planted = EntryOf(other);
        EXPECT_FALSE(entry.empty());
        EXPECT_FALSE(planted.empty());
        fs::copy_file(planted.string() + ".mgc", entry.string() + ".mgc", fs::copy_options::overwrite_existing);
        return db;
    }

    CTempFolder root_;
    std::optional<CScopedEnvironment> cacheHome_;
};

TEST_F(CompiledCacheTest, TheNextLoadReadsTheStoredCompile)
{
    const fs::path db = PlantAnswer();
    EXPECT_EQ(Answer(db), "Planted answer");
    EXPECT_EQ(fs::status(Cache()).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(CompiledCacheTest, AnEditOfTheSameSizeRightAfterALoadIsSeen)
{
    const fs::path db = Root() / "db";
    WriteRule(db, "Vemorin sample");
    Settle();
    EXPECT_EQ(Answer(db), "Vemorin sample");
    ASSERT_FALSE(EntryOf(db).empty());
    WriteRule(db, "Vemorin sampla"); // same inode, same size, maybe the same modification time
    EXPECT_EQ(Answer(db), "Vemorin sampla");
    Settle();
    EXPECT_EQ(Answer(db), "Vemorin sampla");
}

// Only a compile needs a folder in the temporary folder; a load from the cache makes none, so
// that an interrupted load has nothing there to leave behind.
TEST_F(CompiledCacheTest, ALoadFromTheCacheMakesNothingInTheTemporaryFolder)
{
    const fs::path db = Root() / "db", temporary = Root() / "tmp";
    fs::create_directory(temporary);
    const CScopedEnvironment tmpdir("TMPDIR", temporary.c_str());
    WriteRule(db, "Vemorin sample");
    Settle();
    EXPECT_EQ(Answer(db), "Vemorin sample");
    ASSERT_FALSE(EntryOf(db).empty());

    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, temporary.c_str(), IN_CREATE), 0);
    EXPECT_EQ(Answer(db), "Vemorin sample");
    char events[4096];
    const ssize_t read = ::read(watch, events, sizeof events);
    close(watch);
    EXPECT_LT(read, 0) << "the load made " << reinterpret_cast<const inotify_event*>(events)->name;
}

struct Untrusting {
    const char* name;
    std::function<void(const fs::path& folder, const fs::path& entry)> spoil;
};

class UntrustedCache : public CompiledCacheTest, public ::testing::WithParamInterface<Untrusting> { };

TEST_P(UntrustedCache, IsPassedOver)
{
    const fs::path db = PlantAnswer();
    GetParam().spoil(Cache(), EntryOf(db));
    EXPECT_EQ(Answer(db), "Vemorin sample");
}

INSTANTIATE_TEST_SUITE_P(
    Entries, UntrustedCache,
    ::testing::Values(
        Untrusting{"CompiledFileWritableByOthers",
                   [](const fs::path&, const fs::path& entry) { chmod((entry.string() + ".mgc").c_str(), 0666); }},
        Untrusting{"KeyWritableByGroup",
                   [](const fs::path&, const fs::path& entry) { chmod((entry.string() + ".key").c_str(), 0620); }},
        Untrusting{"FolderWritableByOthers",
                   [](const fs::path& folder, const fs::path&) { chmod(folder.c_str(), 0777); }},
        Untrusting{"KeyIsALink",
                   [](const fs::path&, const fs::path& entry) {
                       const std::string key = entry.string() + ".key";
                       fs::rename(key, key + ".real");
                       fs::create_symlink(key + ".real", key);
                   }},
        Untrusting{"CompiledFileIsALink",
                   [](const fs::path&, const fs::path& entry) {
                       const std::string mgc = entry.string() + ".mgc";
                       fs::rename(mgc, mgc + ".real");
                       fs::create_symlink(mgc + ".real", mgc);
                   }},
        Untrusting{"CompiledFileOfAnotherSize",
                   [](const fs::path&, const fs::path& entry) {
                       std::ofstream(entry.string() + ".mgc", std::ios::app) << std::string(376, '\0');
                   }}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(CompiledCacheTest, KeepsOnlyTheMostRecentlyUsedEntries)
{
    std::vector<fs::path> folders;
    for (int i = 0; i < 12; ++i)
        WriteRule(folders.emplace_back(Root() / ("db" + std::to_string(i))), "Vemorin " + std::to_string(i));
    Settle();
    for (size_t i = 0; i < folders.size(); ++i) {
        EXPECT_EQ(Answer(folders[i]), "Vemorin " + std::to_string(i));
        // Entries used in the same second are told apart by their modification times' order.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    size_t keys = 0, compiled = 0;
    for (const auto& e : fs::directory_iterator(Cache()))
        (e.path().extension() == ".key" ? keys : compiled) += 1;
    // Each folder has two entries: its compile and the joined compile of its files.
    EXPECT_EQ(keys, 16u);
    EXPECT_EQ(compiled, 16u);
    EXPECT_FALSE(EntryOf(folders[4]).empty());
    EXPECT_TRUE(EntryOf(folders[3]).empty());
    EXPECT_FALSE(EntryOf(folders.back()).empty());
    EXPECT_TRUE(EntryOf(folders.front()).empty());
}

} // namespace
