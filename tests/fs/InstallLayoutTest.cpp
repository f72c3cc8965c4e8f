/*
 * Checks how IsInstalledProgram judges a programs' folder by where the magic library lies. Each
 * case creates bin/, puts a dummy file with the library's name beside the programs, in the private
 * folder, in both or in neither, and compares the answer.
 */
#include "fs/InstallLayout.h"

#include "common/TempFolderTest.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Where the magic library lies around a programs' folder "bin/".
struct LayoutCase {
    const char* name;
    bool beside;
    bool inPrivateFolder;
    int installed;
};

void PrintTo(const LayoutCase& c, std::ostream* out)
{
    *out << c.name;
}

class InstallLayoutTest : public TempFolderTest, public ::testing::WithParamInterface<LayoutCase> {
protected:
    // The folder is expected to end in a slash, because the file name is appended to it directly.
    void Put(const std::string& folder) const
    {
        std::filesystem::create_directories(folder);
        WriteBytes(folder + kMagicLibraryFileName, "not a library: only its presence counts");
    }
};

TEST_P(InstallLayoutTest, TheLibraryBesideTheProgramsMakesABuildFolder)
{
    const LayoutCase& c = GetParam();
    const std::string programs = root_ + "/bin/";
    std::filesystem::create_directories(programs);
    if (c.beside)
        Put(programs);
    if (c.inPrivateFolder)
        Put(InstalledLibraryDirectory(programs));
    EXPECT_EQ(IsInstalledProgram(programs), c.installed);
}

// A library beside the programs decides: with both present the result is 0, the same as with none.
INSTANTIATE_TEST_SUITE_P(Layouts, InstallLayoutTest,
                         ::testing::Values(LayoutCase{"BuildFolder", true, false, 0},
                                           LayoutCase{"Installed", false, true, 1},
                                           LayoutCase{"BuildFolderBesideAnInstallation", true, true, 0},
                                           LayoutCase{"NoLibraryAnywhere", false, false, 0}),
                         [](const ::testing::TestParamInfo<LayoutCase>& row) { return std::string(row.param.name); });

} // namespace
