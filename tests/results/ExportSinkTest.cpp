// A saved list replaces the old file only once it has been written whole: a full disk, a failed
// write or an export that gave up leave the old file as it was and no temporary file behind.
// The full disk is real: a small tmpfs, mounted in a mount namespace of this test's own.

#include "results/ExportSink.h"
#include "results/ListExport.h"

#include "common/FileBytes.h"
#include "common/SmallDisk.h"
#include "common/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

class ExportSinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* title : {"Name", "Description", "Type", "Extension", "Encoding", "Path"})
            list.AddColumn(title, 100);
        for (int i = 0; i < 2000; ++i)
            list.AppendItem({"file" + std::to_string(i), "ASCII text", "text/plain", "txt", "us-ascii",
                             "/srv/some/folder/file" + std::to_string(i)},
                            kRowKindMatch);
    }

    CTempFolder temp;
    const fs::path folder = temp.Root();
    CSmallDisk disk; // over the folder, when a test mounts it
    CResultList list;
};

TEST_F(ExportSinkTest, AFullDiskKeepsTheOldFileAndSaysWhy)
{
    if (!disk.Mount(folder, "16k"))
        GTEST_SKIP() << "a small tmpfs needs root and a mount namespace";
    const fs::path path = folder / "list.csv";
    std::ofstream(path) << "the good old list\n";
    const SaveResult result = CListExport(list).SaveToFile(path.string(), false);
    EXPECT_FALSE(result.saved);
    EXPECT_EQ(result.error, ENOSPC);
    EXPECT_TRUE(ReadBytes(path) == "the good old list\n") << "the old file was cut";
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"list.csv"});
}

TEST_F(ExportSinkTest, AnExportThatGivesUpKeepsTheOldFile)
{
    const fs::path path = folder / "list.xml";
    std::ofstream(path) << "old";
    {
        CFileExportSink sink;
        ASSERT_EQ(sink.Create(path.string(), ExportFormat::Xml), 0);
        ASSERT_TRUE(sink.Write(std::string(100000, 'x')));
        EXPECT_TRUE(ReadBytes(path) == "old") << "the old file was cut before the end";
        sink.Discard();
    }
    {
        CFileExportSink forgotten; // never closed: nothing replaces the file
        ASSERT_EQ(forgotten.Create(path.string(), ExportFormat::Xml), 0);
        ASSERT_TRUE(forgotten.Write("<LISTVIEW>"));
    }
    EXPECT_TRUE(ReadBytes(path) == "old") << "an unfinished export replaced the old file";
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"list.xml"});
}

// The new file takes the place of the old one as the old one was: through a link, and with the
// old file's permissions.
TEST_F(ExportSinkTest, TheNewFileTakesTheOldOnesPlace)
{
    fs::create_directory(folder / "real");
    const fs::path target = folder / "real" / "list.txt";
    std::ofstream(target) << "old";
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    fs::create_symlink("real/list.txt", folder / "link.txt");
    ASSERT_TRUE(CListExport(list).SaveToFile((folder / "link.txt").string(), false).saved);
    EXPECT_TRUE(fs::is_symlink(folder / "link.txt"));
    EXPECT_EQ(ReadBytes(target).substr(0, 2), "\xFF\xFE");
    struct stat info { };
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(FolderNames(folder / "real"), std::vector<std::string>{"list.txt"});
}

// A device is written as it is: there is nothing to replace, and it must stay a device. The
// devices are made here, so that a fault can not take the system's own.
TEST_F(ExportSinkTest, ADeviceIsWrittenDirectly)
{
    const fs::path null = folder / "null", full = folder / "full";
    if (mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
        mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
        GTEST_SKIP() << "making device nodes needs root";
    EXPECT_TRUE(CListExport(list).SaveToFile(null.string(), false).saved);
    const SaveResult result = CListExport(list).SaveToFile(full.string(), false);
    EXPECT_FALSE(result.saved);
    EXPECT_EQ(result.error, ENOSPC);
    struct stat info { };
    for (const fs::path& device : {null, full}) {
        ASSERT_EQ(lstat(device.c_str(), &info), 0);
        EXPECT_TRUE(S_ISCHR(info.st_mode)) << device;
    }
    EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"full", "null"}));
}

} // namespace
