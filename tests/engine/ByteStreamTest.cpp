// The base stream's reference count and its window-cached reads.
#include <gtest/gtest.h>

#include <numeric>

#include "engine/ByteStream.h"
#include "engine/ReadCache.h"
#include "engine/pe/MemoryStream.h"

namespace {

// The byte at offset i is i modulo 256, so the first byte of a read shows where it came from.
// Offset 5000, for example, holds 136.
std::vector<uint8_t> Counting(size_t size)
{
    std::vector<uint8_t> bytes(size);
    std::iota(bytes.begin(), bytes.end(), uint8_t{0});
    return bytes;
}

// The flags belong to the test and are held by reference, because they are read after the stream
// has destroyed itself. They must outlive it.
class CObservedStream : public CMemoryStream {
public:
    CObservedStream(const std::vector<uint8_t>& bytes, bool& closed, bool& destroyed)
        : CMemoryStream(bytes), closed_(closed), destroyed_(destroyed)
    { }
    ~CObservedStream() override { destroyed_ = true; }
    bool Close() override
    {
        closed_ = true;
        return CMemoryStream::Close();
    }

private:
    bool& closed_;
    bool& destroyed_;
};

} // namespace

TEST(ByteStreamTest, LastReleaseClosesAndDestroys)
{
    const std::vector<uint8_t> bytes = Counting(16);
    bool closed = false;
    bool destroyed = false;
    // The stream must be on the heap, since the last Release destroys it. It starts with a count
    // of one, held by its creator, so the first AddRef gives 2.
    auto* stream = new CObservedStream(bytes, closed, destroyed);
    stream->Open();
    EXPECT_EQ(stream->AddRef(), 2u);
    EXPECT_EQ(stream->Release(), 1u);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(stream->Release(), 0u);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(destroyed);
}

class ReadCachedTest : public ::testing::Test {
protected:
    void SetUp() override { stream.Open(); }

    // bytes must be declared before stream, as members are initialised in that order and the
    // stream is built from it.
    std::vector<uint8_t> bytes = Counting(10000);
    CMemoryStream stream{bytes};
    CReadCache cache;
    uint8_t out[64] = {};
    uint64_t got = 0;
};

TEST_F(ReadCachedTest, ShortStreamSucceedsWithWhatItHoldsAndServesLaterReadsFromTheWindow)
{
    CMemoryStream small(bytes.data(), 30);
    small.Open();
    ASSERT_TRUE(small.ReadCached(cache, 0, 64, out, got));
    EXPECT_EQ(got, 30u);
    EXPECT_EQ(out[29], 29);
    // The second read lies within the 30 bytes already held, so the stream's own read count must
    // not change.
    const int reads = small.Reads();
    ASSERT_TRUE(small.ReadCached(cache, 10, 4, out, got));
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(small.Reads(), reads);
}

TEST_F(ReadCachedTest, MissMovesTheWindow)
{
    ASSERT_TRUE(stream.ReadCached(cache, 0, 8, out, got));
    ASSERT_TRUE(stream.ReadCached(cache, 5000, 8, out, got));
    EXPECT_EQ(got, 8u);
    EXPECT_EQ(out[0], static_cast<uint8_t>(5000));
    // The window starts exactly at the requested offset and is not rounded down to a block
    // boundary.
    EXPECT_EQ(cache.Offset(), 5000u);
    EXPECT_EQ(stream.Reads(), 2);
}

TEST_F(ReadCachedTest, FailedReadLeavesNothingCached)
{
    // The caller wants only bytes 0 to 7, yet the read fails, because filling the window reaches
    // past offset 100. The failed attempt counts as a read too, which makes the total two at the
    // end.
    stream.FailFrom(100);
    EXPECT_FALSE(stream.ReadCached(cache, 0, 8, out, got));
    EXPECT_FALSE(cache.IsValid());
    stream.FailFrom(UINT64_MAX);
    ASSERT_TRUE(stream.ReadCached(cache, 0, 8, out, got));
    EXPECT_EQ(stream.Reads(), 2);
    EXPECT_EQ(out[7], 7);
}

// A count taken from a damaged file must not make the window larger than the stream.
TEST_F(ReadCachedTest, HugeCountGrowsTheWindowOnlyToTheStreamsEnd)
{
    // The fixture's 64-byte buffer is too small here: from offset 1000 the stream can deliver
    // 10000 - 1000 = 9000 bytes.
    std::vector<uint8_t> target(bytes.size());
    ASSERT_TRUE(stream.ReadCached(cache, 1000, uint64_t{1} << 40, target.data(), got));
    EXPECT_EQ(got, 9000u);
    EXPECT_LE(cache.Capacity(), bytes.size());
    EXPECT_LE(stream.LargestRead(), bytes.size());
}

// Offsets near 2^64 must not wrap around and pass for bytes of the window.
TEST_F(ReadCachedTest, OffsetNearTheTopOfTheRangeIsNotInTheWindow)
{
    ASSERT_TRUE(stream.ReadCached(cache, 0, 8, out, got));
    EXPECT_FALSE(cache.Contains(UINT64_MAX, 2));
    // UINT64_MAX - 1 plus 4 wraps to 2, which would look like an end inside the window that starts
    // at 0.
    EXPECT_FALSE(cache.CopyOut(UINT64_MAX - 1, 4, out));
    // A value that no read here would give, so the zero below must have been written by
    // ReadCached.
    got = 99;
    stream.ReadCached(cache, UINT64_MAX - 1, 4, out, got);
    EXPECT_EQ(got, 0u);
}
