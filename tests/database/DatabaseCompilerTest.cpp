// Compiling to a chosen output: the file at the library's fixed output name survives a
// compile elsewhere, the output is replaced in place when it is that name, a failure restores
// what was there, a move across file systems copies, and no "~" file stays behind, whatever
// step fails.

#include "database/DatabaseCompiler.h"

#include "engine/MagicEngine.h"

#include "common/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// A magic rule in tab-separated fields: at offset 0, the string VEMOCOMP gives the description
// that the tests look for. The broken one below names a type that the library doesn't know, so
// compiling it fails.
const char kRule[] = "0\tstring\tVEMOCOMP\tVemorin compiled sample\n";
const char kBroken[] = "0\tnosuchtype\tX\tbroken\n";
// Plain text and no real database, so a comparison of the bytes tells whether the earlier file is
// still there or a compiled one took its place.
const char kEarlier[] = "the earlier database";

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Collects what the engine reports. Identifies clears the descriptions before it asks and reads
// the first one after it, so a match from an earlier call can't be mistaken for the new one.
class CDescriptions : public CMagicEngineListener {
public:
    void OnError(CMagicEngine&, const std::string& text) override { errors.push_back(text); }
    void OnWarning(CMagicEngine&, const std::string&) override { }
    void OnMatch(CMagicEngine&, MatchResult& match) override
    {
        // A std::string must not be built from a null pointer, so a match without a description is
        // kept as an empty text.
        descriptions.push_back(match.description ? match.description : "");
    }
    void OnNoMatch(CMagicEngine&, MatchResult&) override { }
    void OnItemMessage(CMagicEngine&, const AnalysisItem&, const std::string&) override { }
    void OnDatabaseEntry(CMagicEngine&, DatabaseEntry&) override { }
    std::vector<std::string> errors, descriptions;
};

class DatabaseCompilerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "vemorin-compile-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "tmp");
        fs::create_directories(root_ / "out");
        tmpdir_.emplace("TMPDIR", (root_ / "tmp").string());
        prompt_.SetEcho(false);
        previous_ = CPrompt::Install(&prompt_);
        engine_.SetListener(&listener_);
        ASSERT_TRUE(engine_.LoadLibrary());
    }
    void TearDown() override
    {
        CPrompt::Install(previous_);
        tmpdir_.reset();
        fs::remove_all(root_);
    }
    fs::path Write(const fs::path& path, const std::string& bytes) const
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string Source(const char* rules)
    {
        Write(root_ / "db/magic/rules", rules);
        return (root_ / "db/magic").string();
    }
    std::string Fixed() const { return (root_ / "db/magic.mgc").string(); }
    // What a compiled database says about a sample of its rule.
    std::string Identifies(const std::string& database)
    {
        listener_.descriptions.clear();
        const fs::path sample = Write(root_ / "sample.bin", "VEMOCOMP and more");
        if (!engine_.Open(database) || !engine_.Identify(AnalysisItem::ForPath(sample.c_str()), 0) ||
            listener_.descriptions.empty())
            return "(nothing)";
        return listener_.descriptions[0];
    }
    // Every "~" file in the folders the compilation touches.
    std::vector<std::string> LeftOver(const std::vector<fs::path>& extra = {}) const
    {
        std::vector<std::string> found;
        std::vector<fs::path> folders{root_ / "tmp", root_ / "db", root_ / "out"};
        folders.insert(folders.end(), extra.begin(), extra.end());
        for (const fs::path& folder : folders)
            for (const auto& e : fs::directory_iterator(folder))
                if (e.path().filename().string().rfind('~', 0) == 0)
                    found.push_back(e.path().string());
        return found;
    }
    std::vector<std::string> Boxes() const
    {
        std::vector<std::string> texts;
        for (const auto& m : prompt_.Messages())
            texts.push_back(m.text);
        return texts;
    }

    fs::path root_;
    std::optional<CScopedEnvironment> tmpdir_;
    CHeadlessPrompt prompt_;
    CPrompt* previous_ = nullptr;
    CDescriptions listener_;
    CMagicEngine engine_;
};

TEST_F(DatabaseCompilerTest, OutputElsewhereLeavesTheFileAtTheFixedNameAsItWas)
{
    Write(Fixed(), kEarlier);
    const std::string output = (root_ / "out/new.mgc").string();
    CDatabaseCompiler compiler(engine_);
    // The result 1 stands for success and 0 for failure. On a failure the assertion prints the
    // engine's own error text, if it has one.
    ASSERT_EQ(compiler.CompileDatabaseTo(Source(kRule), output), 1) << engine_.GetErrorText().value_or("");
    EXPECT_EQ(ReadText(Fixed()), kEarlier);
    EXPECT_EQ(Identifies(output), "Vemorin compiled sample");
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(LeftOver().empty());
}

TEST_F(DatabaseCompilerTest, OutputElsewhereWithNothingAtTheFixedNameLeavesNothingThere)
{
    const std::string output = (root_ / "out/new.mgc").string();
    CDatabaseCompiler compiler(engine_);
    ASSERT_EQ(compiler.CompileDatabaseTo(Source(kRule), output), 1);
    // The compiled file must not remain at the fixed name as a second copy when nothing was there
    // before.
    EXPECT_FALSE(fs::exists(Fixed()));
    EXPECT_EQ(Identifies(output), "Vemorin compiled sample");
    EXPECT_TRUE(LeftOver().empty());
}

TEST_F(DatabaseCompilerTest, TheFixedNameAsOutputIsReplacedInPlace)
{
    Write(Fixed(), kEarlier);
    CDatabaseCompiler compiler(engine_);
    // Another spelling of the same path is the same output.
    ASSERT_EQ(compiler.CompileDatabaseTo(Source(kRule), (root_ / "db/./magic.mgc").string()), 1);
    // The earlier text can't identify the sample, so a description here proves that the file was
    // really replaced.
    EXPECT_EQ(Identifies(Fixed()), "Vemorin compiled sample");
    EXPECT_TRUE(LeftOver().empty());
}

TEST_F(DatabaseCompilerTest, AFailedCompilationPutsTheEarlierFileBack)
{
    Write(Fixed(), kEarlier);
    const std::string output = (root_ / "out/new.mgc").string();
    CDatabaseCompiler compiler(engine_);
    EXPECT_EQ(compiler.CompileDatabaseTo(Source(kBroken), output), 0);
    EXPECT_NE(engine_.GetErrorText().value_or("").find("nosuchtype"), std::string::npos)
        << "the caller reports the library's reason";
    EXPECT_EQ(ReadText(Fixed()), kEarlier);
    // A failed compilation must not leave even an empty or partial file at the chosen output.
    EXPECT_FALSE(fs::exists(output));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(LeftOver().empty());
}

// /dev/shm is a tmpfs on Linux: a rename there from the test's folder crosses file systems.
TEST_F(DatabaseCompilerTest, AnOutputOnAnotherFileSystemIsCopied)
{
    struct stat here {
    }, there{};
    // With equal device numbers a plain rename would do, and the copying would not be tested, so
    // the test is skipped.
    if (stat("/dev/shm", &there) != 0 || stat(root_.c_str(), &here) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no other file system to compile onto";
    // The random name of the test's folder is used again, so that runs at the same time don't meet
    // in the shared /dev/shm.
    const fs::path shm = fs::path("/dev/shm") / root_.filename();
    fs::create_directories(shm);
    const std::string output = (shm / "new.mgc").string();
    CDatabaseCompiler compiler(engine_);
    const int result = compiler.CompileDatabaseTo(Source(kRule), output);
    const std::string identified = Identifies(output);
    // Everything is gathered before the folder is removed and before the first assertion. A fatal
    // assertion leaves the function at once, and TearDown removes only root_, so a folder under
    // /dev/shm would stay behind.
    const std::vector<std::string> left = LeftOver({shm});
    fs::remove_all(shm);
    ASSERT_EQ(result, 1) << ::testing::PrintToString(Boxes());
    EXPECT_EQ(identified, "Vemorin compiled sample");
    EXPECT_FALSE(fs::exists(Fixed()));
    EXPECT_TRUE(left.empty()) << left[0];
}

// One step that is made to fail and what must come of it. The result and the output don't depend
// on the step alone being faulty: failing to restore still gives 1 and a written output, because
// the new database was delivered, while the other three give 0 and no output.
struct FaultCase {
    const char* name;
    CDatabaseCompiler::Step step;
    int result;
    const char* phrase; // the end of the one box, or null for none
    bool outputWritten;
};

class CompileFaults : public DatabaseCompilerTest, public ::testing::WithParamInterface<FaultCase> { };

TEST_P(CompileFaults, LeaveTheEarlierFileAndNoTemporaryFile)
{
    const FaultCase& c = GetParam();
    Write(Fixed(), kEarlier);
    const std::string output = (root_ / "out/new.mgc").string();
    CDatabaseCompiler compiler(engine_);
    // The hook's return value is taken as the error of the step: EACCES for the chosen one, 0 for
    // the others, which then run as usual. EACCES is also why the box below starts with
    // "Permission denied".
    compiler.SetFaultHook([&](CDatabaseCompiler::Step step) { return step == c.step ? EACCES : 0; });
    EXPECT_EQ(compiler.CompileDatabaseTo(Source(kRule), output), c.result);
    const std::vector<std::string> boxes = Boxes();
    if (!c.phrase) {
        EXPECT_TRUE(boxes.empty());
    } else {
        ASSERT_EQ(boxes.size(), 1u);
        // The box is the system's reason, a line break, then the path and the phrase. Only both
        // ends are compared here, as the path in the middle depends on the step.
        EXPECT_EQ(boxes[0].rfind(" Permission denied\r\n", 0), 0u) << boxes[0];
        EXPECT_TRUE(boxes[0].ends_with(c.phrase)) << boxes[0];
    }
    EXPECT_EQ(fs::exists(output), c.outputWritten);
    if (c.step == CDatabaseCompiler::Step::Restore) {
        // The earlier database could not go back: it is kept, and the box says where.
        const std::vector<std::string> left = LeftOver();
        // Exactly one file may be left, and its content shows that it is the parked earlier
        // database and not a piece of the new one.
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(ReadText(left[0]), kEarlier);
        // The box is known to exist: this step's case has a phrase, so the size was asserted
        // above.
        EXPECT_NE(boxes[0].find(left[0]), std::string::npos);
        return;
    }
    EXPECT_EQ(ReadText(Fixed()), kEarlier);
    EXPECT_TRUE(LeftOver().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, CompileFaults,
    ::testing::Values(FaultCase{"CreatingTheParkingFile", CDatabaseCompiler::Step::CreateParkingFile, 0, nullptr,
                                false},
                      FaultCase{"Parking", CDatabaseCompiler::Step::Park, 0, kNotMovablePhrase, false},
                      FaultCase{"Delivering", CDatabaseCompiler::Step::Deliver, 0, kCannotBeCreatedPhrase, false},
                      FaultCase{"Restoring", CDatabaseCompiler::Step::Restore, 1, kNotRestoredPhrase, true}),
    [](const auto& p) { return std::string(p.param.name); });

// A code that the system can explain gives its text. One that it can't, such as 0x7654, is written
// as eight hexadecimal digits with leading zeros, 0x00007654. Both forms start with a space and
// break the line before the path.
TEST(MoveErrorText, NamesTheSystemsReasonOrTheCode)
{
    EXPECT_EQ(MoveErrorText(ENOENT, "/x/magic.mgc", kCannotBeCreatedPhrase),
              " No such file or directory\r\n/x/magic.mgc can't be created");
    EXPECT_EQ(MoveErrorText(0x7654, "/x/magic.mgc", kNotMovablePhrase),
              " Error 0x00007654\r\n/x/magic.mgc not movable (move is required to compile)");
}

} // namespace
