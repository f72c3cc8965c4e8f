// A view of a byte range of a file.
#include <gtest/gtest.h>

#include <numeric>

#include "common/TempFolder.h"
#include "engine/FileStream.h"
#include "engine/SubStream.h"

// Reads a 1000-byte file through CSubStream views and checks offsets, clipping and who closes the
// source. Each byte holds its offset modulo 256, so a value read shows where it came from. SetUp
// names the file without opening it; each test then opens the view or the file itself, because the
// ownership of that opening is part of what is tested.
class SubStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<uint8_t> bytes(1000);
        std::iota(bytes.begin(), bytes.end(), uint8_t{0});
        file.SetPath(folder.Write("data.bin", bytes));
    }

    CTempFolder folder;
    CFileStream file;
    uint8_t out[64] = {};
    uint64_t got = 0;
};

TEST_F(SubStreamTest, ReadsAreClippedToTheView)
{
    CSubStream view(file, 100, 50);
    ASSERT_TRUE(view.Open());
    // From offset 40 of 50 just 10 bytes remain, so the request for 20 is shortened. They are file
    // bytes 140 to 149.
    ASSERT_TRUE(view.Read(40, 20, out, got));
    EXPECT_EQ(got, 10u);
    EXPECT_EQ(out[0], 140);
    EXPECT_EQ(out[9], 149);
    // Reading at the very end succeeds with zero bytes; it is not an error.
    ASSERT_TRUE(view.Read(50, 20, out, got));
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(view.GetSize(), 50u);
    EXPECT_EQ(view.GetBaseOffset(), 100u);
}

TEST_F(SubStreamTest, NestedViewsAddTheirStarts)
{
    CSubStream outer(file, 100, 500);
    CSubStream inner(outer, 20, 10);
    ASSERT_TRUE(inner.Open());
    ASSERT_TRUE(inner.Read(0, 64, out, got));
    EXPECT_EQ(got, 10u);
    EXPECT_EQ(out[0], 120);
    EXPECT_EQ(inner.GetBaseOffset(), 120u);
    EXPECT_EQ(inner.GetSourceKind(), kSourceKindFile);
    EXPECT_EQ(inner.GetStorageKind(), kStorageKindFile);
}

TEST_F(SubStreamTest, ClosesTheInnerStreamOnlyWhenItOpenedIt)
{
    {
        CSubStream view(file, 0, 10);
        ASSERT_TRUE(view.Open());
        EXPECT_TRUE(file.IsOpen());
        ASSERT_TRUE(view.Close());
        EXPECT_FALSE(file.IsOpen());
        // Opened again so that the destructor has something to close at the end of the scope.
        ASSERT_TRUE(view.Open());
    }
    EXPECT_FALSE(file.IsOpen()) << "a dropped view left its source open";
    ASSERT_TRUE(file.Open());
    CSubStream view(file, 0, 10);
    ASSERT_TRUE(view.Open());
    ASSERT_TRUE(view.Close());
    EXPECT_TRUE(file.IsOpen());
}

TEST_F(SubStreamTest, StartNearTheTopOfTheRangeFailsInsteadOfWrapping)
{
    ASSERT_TRUE(file.Open());
    // The sum of start and offset 10 would wrap to 5, a valid place in the file, and return wrong
    // bytes as a success.
    CSubStream view(file, UINT64_MAX - 4, 100);
    EXPECT_FALSE(view.Read(10, 4, out, got));
    EXPECT_EQ(got, 0u);
    EXPECT_FALSE(view.SetPath("/tmp"));
}
