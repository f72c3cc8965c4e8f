// Several engines at once must not change a single row: over a tree of thousands of real
// files and of built PE images (some damaged), the rows of four engines are those of one, in
// the same order, with the same six texts and kinds, resource summaries, archive members
// (the documentation's many compressed files among them) and whole-text checks included.

#include "engine/AnalysisFixture.h"

#include "common/ArchiveFixtures.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Real files of many kinds that Debian systems have, taken in this order until there are
// enough of them (a system without its documentation still has headers to build with).
const char* const kSourceTrees[] = {"/usr/share/doc", "/usr/share/zoneinfo", "/usr/share/mime", "/usr/include"};
constexpr size_t kMinimumFiles = 5000;

size_t CountFiles(const std::string& folder)
{
    size_t files = 0;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error))
        files += it->is_regular_file() ? 1 : 0;
    return files;
}

class ParallelAnalysis : public ::testing::TestWithParam<bool> {
protected:
    static void SetUpTestSuite()
    {
        folder_ = new CTempFolder;
        for (const char* source : kSourceTrees) {
            if (CountFiles(folder_->Path("tree")) >= kMinimumFiles)
                break;
            std::error_code error;
            const fs::path target = folder_->Path("tree") + source;
            fs::create_directories(target.parent_path());
            fs::copy(source, target, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
        }
        folder_->Write("tree/pe/sample32.exe", SampleImage(CPeBuilder::Kind::Pe32));
        folder_->Write("tree/pe/sample64.exe", SampleImage(CPeBuilder::Kind::Pe32Plus));
        folder_->Write("tree/pe/helper.dll", DllImage());
        for (const HostileImage& image : HostileImages())
            folder_->Write("tree/pe/hostile/" + image.name + ".exe", image.bytes);
        const std::string archives = folder_->MakeDirectory("tree/archives");
        if (WriteSampleMembers(archives)) {
            RunIn(archives, "tar czf sample.tar.gz picture.png run.sh inner.zip && "
                            "zip -q -X nested.zip sample.tar.gz inner.zip");
            if (HaveTool("7z"))
                RunIn(archives, "7z a -bd -bso0 -bsp0 sample.7z nested.zip run.sh");
        }
    }
    static void TearDownTestSuite()
    {
        delete folder_;
        folder_ = nullptr;
    }

    static std::vector<RowValue> Analyze(size_t engines, bool displayAll)
    {
        CAnalysisRig rig(engines);
        EXPECT_TRUE(rig.loaded);
        EXPECT_EQ(rig.host.EngineCount(), engines);
        rig.options.includePeResources = true;
        rig.options.lookInsideArchives = true;
        rig.options.checkWholeText = true;
        rig.SetDisplayAll(displayAll);
        rig.host.RunPathList({folder_->Path("tree")}, true);
        return rig.Rows();
    }

    static CTempFolder* folder_;
};

CTempFolder* ParallelAnalysis::folder_ = nullptr;

INSTANTIATE_TEST_SUITE_P(Modes, ParallelAnalysis, ::testing::Values(false, true),
                         [](const auto& p) { return p.param ? "every_match" : "best_match"; });

TEST_P(ParallelAnalysis, FourEnginesGiveTheRowsOfOne)
{
    const size_t files = CountFiles(folder_->Path("tree"));
    ASSERT_GE(files, kMinimumFiles);

    const std::vector<RowValue> serial = Analyze(1, GetParam());
    ASSERT_GE(serial.size(), files);
    ASSERT_GT(std::count_if(serial.begin(), serial.end(), [](const RowValue& r) { return IsPeResourceRow(r.kind); }),
              8);
    ASSERT_GT(std::count_if(serial.begin(), serial.end(),
                            [](const RowValue& r) { return (r.kind & kRowKindArchiveMember) != 0; }),
              20);
    ASSERT_GT(std::count_if(serial.begin(), serial.end(),
                            [](const RowValue& r) { return (r.kind & kRowKindTextCheck) != 0; }),
              20);
    if (GetParam()) {
        ASSERT_GT(std::count_if(serial.begin(), serial.end(),
                                [](const RowValue& r) { return r.kind == kRowKindOneOfSeveral; }),
                  0);
    }

    const std::vector<RowValue> parallel = Analyze(4, GetParam());
    ASSERT_EQ(parallel.size(), serial.size());
    size_t differing = 0;
    for (size_t i = 0; i < serial.size(); ++i)
        if (!(parallel[i] == serial[i]) && ++differing <= 5)
            ADD_FAILURE() << "row " << i << ": " << ::testing::PrintToString(parallel[i]) << " instead of "
                          << ::testing::PrintToString(serial[i]);
    EXPECT_EQ(differing, 0u);
}

} // namespace
