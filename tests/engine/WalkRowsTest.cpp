// The rows a directory walk gives, as the window and the command line both get them from the
// host: which entries become rows, under which names, in which order.

#include "engine/AnalysisFixture.h"

#include <unistd.h>

namespace {

std::string EngineCountName(const ::testing::TestParamInfo<size_t>& test)
{
    return test.param == 1 ? "OneEngine" : std::to_string(test.param) + "Engines";
}

class WalkRows : public ::testing::TestWithParam<size_t> {
protected:
    // A folder like a Wine prefix: two files, a link to "/" and one to a folder beside it.
    void SetUp() override
    {
        folder_.Write("prefix/b.sh", std::string("#!/bin/sh\necho b\n"));
        folder_.Write("prefix/A.txt", std::string("words\n"));
        folder_.Write("prefix/sub/c.txt", std::string("more words\n"));
        folder_.Write("beside/secret.txt", std::string("not in the prefix\n"));
        folder_.MakeDirectory("prefix/dosdevices");
        ASSERT_EQ(symlink("/", folder_.Path("prefix/dosdevices/z:").c_str()), 0);
        ASSERT_EQ(symlink("../../beside", folder_.Path("prefix/dosdevices/d:").c_str()), 0);
    }

    CTestFolder folder_;
};

INSTANTIATE_TEST_SUITE_P(Engines, WalkRows, ::testing::Values(1, 4), EngineCountName);

// Each link that leads out is one row of its own; nothing behind it is listed. Rows come in
// name order without regard to case, and each Name is its path below the folder.
TEST_P(WalkRows, ListLinksOutOfTheFolderAsRowsInNameOrder)
{
    CAnalysisRig rig(GetParam());
    ASSERT_TRUE(rig.loaded);
    rig.host.RunPathList({folder_.Path("prefix")}, true);
    std::vector<std::string> names;
    for (const RowValue& row : rig.Rows()) {
        names.push_back(row.texts[0]);
        EXPECT_EQ(row.texts[5], folder_.Root() + "/" + row.texts[0]);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"prefix/A.txt", "prefix/b.sh", "prefix/dosdevices/d:",
                                               "prefix/dosdevices/z:", "prefix/sub/c.txt"}));
    const std::vector<RowValue> rows = rig.Rows();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[2].texts[1], "symbolic link to ../../beside");
    EXPECT_EQ(rows[3].texts[1], "symbolic link to /");
}

TEST_P(WalkRows, ExclusionListWithBlanksExcludesEveryPattern)
{
    CAnalysisRig rig(GetParam());
    ASSERT_TRUE(rig.loaded);
    rig.options.EnableFolderExclusionFilters = 1;
    rig.options.FolderExclusionFilters = "*.TXT; *.sh ;\t?:";
    rig.host.RunPathList({folder_.Path("prefix")}, false);
    EXPECT_TRUE(rig.Rows().empty()) << ::testing::PrintToString(rig.Rows());
}

}  // namespace
