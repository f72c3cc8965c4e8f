#include "results/ResultList.h"

#include <gtest/gtest.h>

#include "support/CaseFoldingCases.h"

namespace {

struct SortCase {
    const char* name;
    SortKind kind;
    std::vector<std::string> cells;
    // The cells after one header click (ascending), then after a second one (descending).
    std::vector<std::string> ascending;
    std::vector<std::string> descending;
};

void PrintTo(const SortCase& test, std::ostream* out)
{
    *out << test.name;
}

std::string Long(char last)
{
    return std::string(CResultList::kSortKeyCharacters - 1, 'x') + "y" + last;
}

class ListSortTest : public ::testing::TestWithParam<SortCase> {
protected:
    void SetUp() override
    {
        list.AddColumn("Name", 100);
        list.AddColumn("Description", 100);
    }

    std::vector<std::string> Column(int column) const
    {
        std::vector<std::string> cells;
        for (int row = 0; row < list.GetItemCount(); ++row)
            cells.push_back(list.GetItemText(row, column));
        return cells;
    }

    CResultList list;
};

TEST_P(ListSortTest, SortsByKeyThenReverses)
{
    const SortCase& param = GetParam();
    list.SetSortKind(param.kind);
    for (const std::string& cell : param.cells)
        list.AppendItem({"", cell, "", "", "", ""}, kRowKindMatch);

    ASSERT_TRUE(list.SortByColumn(1));
    EXPECT_EQ(Column(1), param.ascending);
    ASSERT_TRUE(list.SortByColumn(1));
    EXPECT_EQ(Column(1), param.descending);
}

// Equal keys keep the order they had, in both directions.
INSTANTIATE_TEST_SUITE_P(
    Keys, ListSortTest,
    ::testing::Values(
        SortCase{"StrengthsAsNumbers", SortKind::UnsignedDecimal, {"100", "9", "10"}, {"9", "10", "100"}, {"100", "10", "9"}},
        SortCase{"StrengthsAsText", SortKind::Text, {"100", "9", "10"}, {"10", "100", "9"}, {"9", "100", "10"}},
        SortCase{"NonNumbersCountAsZero", SortKind::UnsignedDecimal, {"7", "none", "0", ""}, {"none", "0", "", "7"}, {"7", "none", "0", ""}},
        SortCase{"CaseIgnored", SortKind::Text, {"b", "a", "B", "C"}, {"a", "b", "B", "C"}, {"C", "b", "B", "a"}},
        SortCase{"DigitsAsCharacters", SortKind::Text, {"a9", "a10"}, {"a10", "a9"}, {"a9", "a10"}},
        SortCase{"KeyEndsAfterItsCharacterLimit", SortKind::Text, {Long('b'), Long('a')}, {Long('b'), Long('a')}, {Long('b'), Long('a')}},
        SortCase{"CharacterLimitCountsCharactersNotBytes", SortKind::Text,
                 {std::string(258, 'x') + "\xC3\xA9" "b", std::string(258, 'x') + "a"},
                 {std::string(258, 'x') + "a", std::string(258, 'x') + "\xC3\xA9" "b"},
                 {std::string(258, 'x') + "\xC3\xA9" "b", std::string(258, 'x') + "a"}}),
    [](const auto& test) { return std::string(test.param.name); });

class ListSortFoldingTest : public ::testing::TestWithParam<CaseFoldingCase> {};

// Rows equal by the program's case rule keep their order.
TEST_P(ListSortFoldingTest, OrdersByTheProgramsCaseRule)
{
    const CaseFoldingCase& c = GetParam();
    CResultList list;
    list.AddColumn("Name", 100);
    list.AppendItem({c.b, "", "", "", "", ""}, kRowKindMatch);
    list.AppendItem({c.a, "", "", "", "", ""}, kRowKindMatch);
    ASSERT_TRUE(list.SortByColumn(0));
    EXPECT_EQ(list.GetItemText(0, 0), c.order < 0 ? c.a : c.b);
}

INSTANTIATE_TEST_SUITE_P(Pairs, ListSortFoldingTest, CaseFoldingCases(), CaseFoldingCaseName);

class ListSortStateTest : public ListSortTest {};

TEST_F(ListSortStateTest, HeaderClicksToggleDirectionAndMoveTheArrow)
{
    list.AppendItem({"b", "1", "", "", "", ""}, kRowKindMatch);
    list.AppendItem({"a", "2", "", "", "", ""}, kRowKindMatch);
    EXPECT_EQ(list.GetSortColumn(), -1);

    ASSERT_TRUE(list.SortByColumn(0));
    EXPECT_TRUE(list.IsSortAscending());
    EXPECT_EQ(list.GetSortArrow(0), SortArrow::Up);
    EXPECT_EQ(list.GetSortArrow(1), SortArrow::None);

    ASSERT_TRUE(list.SortByColumn(0));
    EXPECT_FALSE(list.IsSortAscending());
    EXPECT_EQ(list.GetSortArrow(0), SortArrow::Down);

    ASSERT_TRUE(list.SortByColumn(1));
    EXPECT_EQ(list.GetSortColumn(), 1);
    EXPECT_EQ(list.GetSortArrow(0), SortArrow::None);
    EXPECT_EQ(list.GetSortArrow(1), SortArrow::Up);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"b", "a"}));
}

TEST_F(ListSortStateTest, ColumnBeyondTheLastIsIgnored)
{
    list.AppendItem({"b", "", "", "", "", ""}, kRowKindMatch);
    list.AppendItem({"a", "", "", "", "", ""}, kRowKindMatch);
    EXPECT_FALSE(list.SortByColumn(2));
    EXPECT_FALSE(list.SortByColumn(-1));
    EXPECT_EQ(list.GetSortColumn(), -1);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"b", "a"}));
}

} // namespace
