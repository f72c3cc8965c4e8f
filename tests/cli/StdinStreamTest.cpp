// Standard input held in memory: read to its end up to a bound, refused whole beyond it, and
// read back like a file, a read at the end succeeding with nothing.

#include "cli/StdinStream.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

// A pipe holding `bytes`, its writing end closed: what "-" reads when a file is piped in.
int PipeHolding(const std::string& bytes)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return -1;
    const bool written = write(ends[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(ends[1]);
    if (!written) {
        close(ends[0]);
        return -1;
    }
    return ends[0];
}

struct LimitCase {
    const char* name;
    uint64_t limit;
    int error;
    uint64_t kept;
};

class StdinLimit : public ::testing::TestWithParam<LimitCase> { };

TEST_P(StdinLimit, KeepsAllOrNothing)
{
    const std::string bytes(1000, 'x');
    const int fd = PipeHolding(bytes);
    ASSERT_GE(fd, 0);
    CStdinStream stream;
    EXPECT_EQ(stream.Load(fd, GetParam().limit), GetParam().error);
    close(fd);
    EXPECT_EQ(stream.GetSize(), GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(Limits, StdinLimit,
                         ::testing::Values(LimitCase{"Within", 1000, 0, 1000}, LimitCase{"OneByteOver", 999, EFBIG, 0}),
                         [](const ::testing::TestParamInfo<LimitCase>& test) { return std::string(test.param.name); });

TEST(StdinStream, ReadsLikeAFile)
{
    const int fd = PipeHolding("0123456789");
    ASSERT_GE(fd, 0);
    CStdinStream stream;
    ASSERT_EQ(stream.Load(fd), 0);
    close(fd);
    char buffer[8] = {};
    uint64_t got = 99;
    EXPECT_TRUE(stream.Read(6, 8, buffer, got));
    EXPECT_EQ(std::string(buffer, got), "6789");
    EXPECT_TRUE(stream.Read(10, 8, buffer, got));
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(stream.GetSourceKind(), kSourceKindFile + 1);
}

} // namespace
