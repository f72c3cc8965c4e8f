// Images opened by path.
#include <gtest/gtest.h>

#include "common/PeBuilder.h"
#include "common/TempFolder.h"
#include "engine/pe/PeFileImage.h"

// Opens images by path through CPeFileImage and checks the path, stream, open state and parsed
// kind that the object holds afterwards.
class PeFileImageTest : public ::testing::Test {
protected:
    CTempFolder folder;
};

TEST_F(PeFileImageTest, OpensParsesAndKeepsTheFileOpen)
{
    const std::string path = folder.Write("app.exe", CPeBuilder(CPeBuilder::Kind::Pe32Plus).SetDll(true).Build());
    CPeFileImage image;
    ASSERT_TRUE(image.OpenFile(path));
    EXPECT_EQ(image.GetPath(), path);
    EXPECT_EQ(image.GetStream(), &image.GetFileStream());
    EXPECT_TRUE(image.GetFileStream().IsOpen());
    EXPECT_TRUE(image.IsPe32Plus());
}

TEST_F(PeFileImageTest, MissingOrForeignFilesAreRefused)
{
    CPeFileImage image;
    EXPECT_FALSE(image.OpenFile(folder.Path("missing.exe")));
    // A failed open leaves the path empty, so the object does not name a file it never opened.
    EXPECT_TRUE(image.GetPath().empty());
    // This file exists, so it is the content that is refused here, and the type stays Unknown.
    EXPECT_FALSE(image.OpenFile(folder.Write("notes.txt", CPeBuilder::Text("plain text"))));
    EXPECT_EQ(image.GetImageType(), PeImageType::Unknown);
}

TEST_F(PeFileImageTest, OpeningAnotherFileReplacesTheFirst)
{
    const std::string first = folder.Write("a.exe", CPeBuilder().Build());
    const std::string second = folder.Write("b.exe", CPeBuilder(CPeBuilder::Kind::Pe32Plus).Build());
    CPeFileImage image;
    ASSERT_TRUE(image.OpenFile(first));
    EXPECT_FALSE(image.IsPe32Plus());
    // The files differ in kind, so IsPe32Plus turning true shows that the second file's headers
    // replaced the first's.
    ASSERT_TRUE(image.OpenFile(second));
    EXPECT_TRUE(image.IsPe32Plus());
    EXPECT_EQ(image.GetPath(), second);
}
