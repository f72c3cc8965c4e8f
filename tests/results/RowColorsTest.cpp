/*
 * Pins down the background colour of a result row as a function of its kind bits and its row
 * index. One table of cases runs through ResultRowBackColor directly and then through a
 * CResultList holding a row at the same index, so the two answers cannot drift apart unnoticed. A
 * separate test changes the list's alternate colour.
 */
#include "results/RowColors.h"

#include <gtest/gtest.h>

#include "results/ListItemData.h"
#include "results/ResultList.h"

namespace {

struct ColorCase {
    const char* name;
    uint64_t kind;
    size_t row;
    RgbColor expected;
};

void PrintTo(const ColorCase& test, std::ostream* out)
{
    *out << test.name;
}

constexpr RgbColor kGreen{196, 240, 211};
constexpr RgbColor kGrey{247, 247, 247};

class RowColorsTest : public ::testing::TestWithParam<ColorCase> { };

TEST_P(RowColorsTest, BackgroundFollowsKindThenRowParity)
{
    const ColorCase& param = GetParam();
    EXPECT_EQ(ResultRowBackColor(param.kind, param.row), param.expected);

    // The list's own colour answers the same for a row at that index.
    CResultList list;
    list.AddColumn("Name", 100);
    // Filler rows push the tested row to its index: for row 3 the loop appends rows 0 to 2, and
    // the row with param.kind then becomes row 3.
    for (size_t row = 0; row < param.row; ++row)
        list.AppendItem({}, kRowKindNoMatch);
    list.AppendItem({}, param.kind);
    EXPECT_EQ(list.GetItemBackColor(static_cast<int>(param.row), 0), param.expected);
    EXPECT_EQ(list.GetItemTextColor(static_cast<int>(param.row), 0), kColorBlack);
}

// A kind with its own colour outranks parity: a match is green on rows 0 and 1, while a no-match
// row is white on 0 and grey on 1.
INSTANTIATE_TEST_SUITE_P(Kinds, RowColorsTest,
                         ::testing::Values(ColorCase{"MatchEvenRow", kRowKindMatch, 0, kGreen},
                                           ColorCase{"MatchOddRow", kRowKindMatch, 1, kGreen},
                                           ColorCase{"MatchedResource", kRowKindMatch | kRowKindPeResource, 1, kGreen},
                                           ColorCase{"OneOfSeveral", kRowKindOneOfSeveral, 0, RgbColor{114, 209, 244}},
                                           ColorCase{"Message", kRowKindMessage | kRowKindPeResource, 0,
                                                     RgbColor{255, 181, 181}},
                                           ColorCase{"NoMatchEvenRow", kRowKindNoMatch, 0, kColorWhite},
                                           ColorCase{"NoMatchOddRow", kRowKindNoMatch, 1, kGrey},
                                           ColorCase{"DatabaseEntryOddRow", kRowKindDatabaseEntry, 3, kGrey},
                                           ColorCase{"UnknownKind", 7, 2, kColorWhite}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(RowColorsListTest, AlternateColourCanBeChanged)
{
    CResultList list;
    list.AddColumn("Name", 100);
    list.AppendItem({}, kRowKindNoMatch);
    list.AppendItem({}, kRowKindNoMatch);
    // Set after the rows were appended, so rows already in the list must take the new colour too.
    list.SetAlternateRowColor(RgbColor{1, 2, 3});
    EXPECT_EQ(list.GetItemBackColor(1, 0), (RgbColor{1, 2, 3}));
    EXPECT_EQ(list.GetItemBackColor(0, 0), kColorWhite);
}

} // namespace
