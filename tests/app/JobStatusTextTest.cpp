// The status bar's words for a job: counts grouped by thousands, times in tenths up to a minute,
// singular and plural, and names escaped as the command line prints them.

#include "app/JobStatusText.h"

#include <gtest/gtest.h>

namespace {

// The name becomes part of the test's name, so it has to be unique and made of letters, digits or
// underscores.
struct CountCase {
    const char* name;
    uint64_t count;
    const char* text;
};

class GroupedCountTest : public testing::TestWithParam<CountCase> { };

TEST_P(GroupedCountTest, GroupsByThousands)
{
    EXPECT_EQ(GroupedCount(GetParam().count), GetParam().text);
}

// Lengths that are and are not multiples of three are covered: 999 gets no comma, while the 20
// digits of UINT64_MAX start with a group of two.
INSTANTIATE_TEST_SUITE_P(Counts, GroupedCountTest,
                         testing::Values(CountCase{"Zero", 0, "0"}, CountCase{"ThreeDigits", 999, "999"},
                                         CountCase{"FourDigits", 6752, "6,752"},
                                         CountCase{"Million", 1000000, "1,000,000"},
                                         CountCase{"Largest", UINT64_MAX, "18,446,744,073,709,551,615"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct TimeCase {
    const char* name;
    double seconds;
    const char* text;
};

class ElapsedTextTest : public testing::TestWithParam<TimeCase> { };

TEST_P(ElapsedTextTest, TenthsUpToAMinuteThenMinutes)
{
    EXPECT_EQ(ElapsedText(GetParam().seconds), GetParam().text);
}

// Whole minutes are split off and the rest is padded to two digits: 125.4 is 2 x 60 + 5.4, so "2
// min 05 s". A negative time counts as zero.
INSTANTIATE_TEST_SUITE_P(Times, ElapsedTextTest,
                         testing::Values(TimeCase{"Zero", 0, "0.0 s"}, TimeCase{"Short", 4.12, "4.1 s"},
                                         TimeCase{"JustUnderAMinute", 59.94, "59.9 s"},
                                         // 59.96 would print as "60.0 s": it is a minute already.
                                         TimeCase{"RoundsToAMinute", 59.96, "1 min 00 s"},
                                         TimeCase{"Minutes", 125.4, "2 min 05 s"}, TimeCase{"Negative", -3, "0.0 s"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SummaryText, NamesEveryCountWithItsWord)
{
    JobSummary summary;
    summary.rows = 6752;
    summary.files = 6700;
    summary.messages = 3;
    summary.mismatches = 2;
    summary.seconds = 4.1;
    EXPECT_EQ(SummaryText(summary),
              "6,752 rows from 6,700 files \xC2\xB7 3 messages \xC2\xB7 2 mismatches \xC2\xB7 4.1 s");
    // Every count of one takes the singular. 0.25 lies exactly between two tenths, and the even
    // one, 0.2, is expected. The last field puts "Cancelled" in front.
    summary = JobSummary{1, 1, 1, 1, 0.25, true};
    EXPECT_EQ(SummaryText(summary),
              "Cancelled \xC2\xB7 1 row from 1 file \xC2\xB7 1 message \xC2\xB7 1 mismatch \xC2\xB7 0.2 s");
}

TEST(ProgressText, ShowsPathsOnlyWhenKnownAndEscapesNames)
{
    // pathsTotal is left alone at first, so no paths part is expected. The row count comes from
    // the argument 1240, not from the snapshot, and the folder loses its trailing slash.
    JobProgressSnapshot progress;
    progress.files = 1234;
    progress.folder = "/home/user/two\nlines/";
    EXPECT_EQ(ProgressText("Parsing a\x1B.txt...", progress, 1240, 2.5),
              "Parsing a\\x1B.txt... \xC2\xB7 1,234 files \xC2\xB7 1,240 rows \xC2\xB7 /home/user/two\\x0Alines "
              "\xC2\xB7 2.5 s");
    // A known total brings in "3 of 12 paths". The emptied folder drops its part without leaving a
    // separator behind, and an empty activity text becomes "Parsing...".
    progress.pathsTotal = 12;
    progress.pathsDone = 3;
    progress.folder.clear();
    EXPECT_EQ(ProgressText("", progress, 0, 0),
              "Parsing... \xC2\xB7 3 of 12 paths \xC2\xB7 1,234 files \xC2\xB7 0 rows \xC2\xB7 0.0 s");
}

} // namespace
