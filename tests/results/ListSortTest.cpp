/*
 * Checks the order CResultList::SortByColumn gives, then the sort column, direction and arrow it
 * leaves behind. Each call acts as a header click: a new column starts ascending, and the same
 * column again turns the direction round. SetSortKind chooses text or number keys and has to be
 * called before the sort that should use them. Fixed tables cover single rules, the shared
 * case-folding pairs cover letters, and random lists are compared with a model kept by
 * std::stable_sort. Rows with equal keys must keep their order throughout, in both directions.
 */
#include "results/ResultList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <random>

#include "support/CaseFoldingCases.h"
#include "support/Text.h"

namespace {

struct SortCase {
    const char* name;
    SortKind kind;
    // Texts for column 1 in the order the rows are appended.
    std::vector<std::string> cells;
    // The cells after one header click (ascending), then after a second one (descending).
    std::vector<std::string> ascending;
    // Not always the mirror image of ascending. For CaseIgnored the cells b, a, B, C become a, b,
    // B, C and then C, b, B, a: the equal keys b and B stay in that order.
    std::vector<std::string> descending;
};

void PrintTo(const SortCase& test, std::ostream* out)
{
    *out << test.name;
}

// Puts "y" on the last character that counts for the key and the given character just past it.
// With a limit of 259 that is 258 times "x", then "y", then the ignored character, so Long('a')
// and Long('b') have equal keys.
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

    // Reads the cells in the order the rows are shown, which is what a sort changes.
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
    // Column 0 stays empty in each row. A sort by the wrong column would find only equal keys
    // there and leave the rows unsorted, which the table would show.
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
        SortCase{"StrengthsAsNumbers",
                 SortKind::UnsignedDecimal,
                 {"100", "9", "10"},
                 {"9", "10", "100"},
                 {"100", "10", "9"}},
        SortCase{"StrengthsAsText", SortKind::Text, {"100", "9", "10"}, {"10", "100", "9"}, {"9", "100", "10"}},
        SortCase{"NonNumbersCountAsZero",
                 SortKind::UnsignedDecimal,
                 {"7", "none", "0", ""},
                 {"none", "0", "", "7"},
                 {"7", "none", "0", ""}},
        SortCase{"CaseIgnored", SortKind::Text, {"b", "a", "B", "C"}, {"a", "b", "B", "C"}, {"C", "b", "B", "a"}},
        SortCase{"DigitsAsCharacters", SortKind::Text, {"a9", "a10"}, {"a10", "a9"}, {"a9", "a10"}},
        SortCase{"KeyEndsAfterItsCharacterLimit",
                 SortKind::Text,
                 {Long('b'), Long('a')},
                 {Long('b'), Long('a')},
                 {Long('b'), Long('a')}},
        SortCase{"CharacterLimitCountsCharactersNotBytes",
                 SortKind::Text,
                 {std::string(258, 'x') + "\xC3\xA9"
                                          "b",
                  std::string(258, 'x') + "a"},
                 {std::string(258, 'x') + "a", std::string(258, 'x') + "\xC3\xA9"
                                                                       "b"},
                 {std::string(258, 'x') + "\xC3\xA9"
                                          "b",
                  std::string(258, 'x') + "a"}}),
    [](const auto& test) { return std::string(test.param.name); });

class ListSortFoldingTest : public ::testing::TestWithParam<CaseFoldingCase> { };

// Rows equal by the program's case rule keep their order.
TEST_P(ListSortFoldingTest, OrdersByTheProgramsCaseRule)
{
    const CaseFoldingCase& c = GetParam();
    CResultList list;
    list.AddColumn("Name", 100);
    // b goes in before a, so a reaches the top only if it sorts strictly first. On equal keys the
    // stable sort leaves b in row 0, as the expectation below says.
    list.AppendItem({c.b, "", "", "", "", ""}, kRowKindMatch);
    list.AppendItem({c.a, "", "", "", "", ""}, kRowKindMatch);
    ASSERT_TRUE(list.SortByColumn(0));
    EXPECT_EQ(list.GetItemText(0, 0), c.order < 0 ? c.a : c.b);
}

INSTANTIATE_TEST_SUITE_P(Pairs, ListSortFoldingTest, CaseFoldingCases(), CaseFoldingCaseName);

// The sort against its definition, on lists made to meet the places where keys are told apart:
// rows in the order of their keys (folded text cut to the character limit, or numbers), rows
// with equal keys in the order they had, after rows were inserted between clicks, and when the
// same column is sorted as text and as numbers in turn.
struct ReferenceCase {
    const char* name;
    SortKind kind;
    // Makes one cell per call. The generator comes by reference, so each call moves on in the same
    // random sequence.
    std::function<std::string(std::mt19937&)> cell;
};

void PrintTo(const ReferenceCase& test, std::ostream* out)
{
    *out << test.name;
}

// Joins between zero and most pieces, each drawn from choices with repeats allowed. Pick(random,
// {"a"}, 1) gives either an empty text or "a".
std::string Pick(std::mt19937& random, const std::vector<std::string>& choices, size_t most)
{
    std::string text;
    for (size_t count = random() % (most + 1); count > 0; --count)
        text += choices[random() % choices.size()];
    return text;
}

// Turns a cell into a string whose plain comparison gives the expected order for either kind. Text
// keys use the program's own text::FoldedKey, so the model checks ordering and stability, while
// the folding itself is checked by ListSortFoldingTest. Number keys skip leading spaces and stop
// at the first character that is not a digit: " 7" counts as 7, "12abc" as 12, "-3" and "none" as
// 0.
std::string ReferenceKey(const std::string& cell, SortKind kind)
{
    if (kind == SortKind::Text)
        return text::FoldedKey(cell, CResultList::kSortKeyCharacters);
    // For an empty or all-space cell this is npos, which is not below cell.size(), so the loop
    // does not run and the value stays 0.
    const size_t digits = cell.find_first_not_of(' ');
    uint64_t value = 0;
    for (size_t i = digits; i < cell.size() && cell[i] >= '0' && cell[i] <= '9'; ++i)
        value = value * 10 + static_cast<uint64_t>(cell[i] - '0');
    // Zero-padded, so that comparing the texts compares the numbers.
    const std::string number = std::to_string(value);
    // The largest uint64_t has 20 digits, so the padding count cannot go below zero. Without the
    // padding "10" would sort before "9".
    return std::string(20 - number.size(), '0') + number;
}

// Keeps a model in rows beside the real list. Insert changes both in the same way and Click sorts
// both, so the model's order before a click is also the list's, which the check of equal keys
// depends on.
class ListSortReferenceTest : public ::testing::TestWithParam<ReferenceCase> {
protected:
    struct Row {
        // The number of rows present when this one was made. Rows are not removed here, so it is
        // unique and tells apart rows whose cells are equal.
        std::string id;
        std::string cell;
    };

    // The ASSERT macros need a void function and return only from it, so the calling test goes on
    // after a failure here.
    void Insert(std::mt19937& random, int count)
    {
        for (int i = 0; i < count; ++i) {
            Row row{std::to_string(rows.size()), GetParam().cell(random)};
            // About one row in four goes to the top. The others use INT_MAX, an index past the end
            // that the list takes as an append.
            const bool top = random() % 4 == 0;
            ASSERT_NE(list.InsertItem({row.id, row.cell, "", "", "", ""}, top ? 0 : INT_MAX, kRowKindMatch), -1);
            rows.insert(top ? rows.begin() : rows.end(), row);
        }
    }

    // A header click on the cell column, and what it must give.
    void Click(SortKind kind)
    {
        // Worked out before the click, because SortByColumn changes both values it reads. Changing
        // the sort kind does not start the direction afresh.
        const bool ascending = list.GetSortColumn() != 1 || !list.IsSortAscending();
        list.SetSortKind(kind);
        ASSERT_TRUE(list.SortByColumn(1));
        ASSERT_EQ(list.IsSortAscending(), ascending);
        // Descending order swaps the operands instead of reversing the result. Equal keys compare
        // false either way, so they keep their order, while a reversal would turn them round.
        std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
            const std::string ka = ReferenceKey(a.cell, kind);
            const std::string kb = ReferenceKey(b.cell, kind);
            return ascending ? ka < kb : kb < ka;
        });
        // Row ids are compared, not cells, because two equal cells in the wrong order would look
        // the same.
        std::vector<std::string> shown;
        std::vector<std::string> expected;
        for (int row = 0; row < list.GetItemCount(); ++row)
            shown.push_back(list.GetItemText(row, 0));
        for (const Row& row : rows)
            expected.push_back(row.id);
        ASSERT_EQ(shown, expected);
    }

    CResultList list;
    std::vector<Row> rows;
};

TEST_P(ListSortReferenceTest, OrdersAsAStableSortByKey)
{
    list.AddColumn("Id", 100);
    list.AddColumn("Cell", 100);
    // The fixed seed repeats the same lists on each run of a build, so a failure can be
    // reproduced.
    std::mt19937 random(7);
    const SortKind other = GetParam().kind == SortKind::Text ? SortKind::UnsignedDecimal : SortKind::Text;
    // Each round adds 400 rows to a list that is already sorted, then clicks three times. As three
    // is odd, the first click of the rounds alternates between ascending and descending. The third
    // round ends with the other kind, so the fourth starts from an order made by different keys.
    for (int round = 0; round < 4; ++round) {
        Insert(random, 400);
        Click(GetParam().kind);
        Click(GetParam().kind);
        Click(round == 2 ? other : GetParam().kind);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ListSortReferenceTest,
    ::testing::Values(
        // Keys that first differ around 8, 16 and 32 bytes in, and keys that end there.
        ReferenceCase{"SharedBeginnings", SortKind::Text,
                      [](std::mt19937& random) {
                          // These beginnings are 0, 9, 15, 16, 17, 31, 32 and 33 bytes long, and
                          // up to three more bytes follow.
                          static const std::vector<std::string> kStarts{"",
                                                                        "/usr/shar",
                                                                        "/usr/share/doc/",
                                                                        "/usr/share/doc/p",
                                                                        "/usr/share/doc/pa",
                                                                        "/usr/share/doc/packages/Archive",
                                                                        "/usr/share/doc/packages/Archive/",
                                                                        "/usr/share/doc/packages/Archive/x"};
                          return kStarts[random() % kStarts.size()] + Pick(random, {"a", "A", "b", "/", "0"}, 3);
                      }},
        ReferenceCase{"FewDistinctKeys", SortKind::Text,
                      [](std::mt19937& random) {
                          // Six texts but four keys: two pairs differ only in case, and the
                          // trailing space makes a longer key of its own. With 400 rows a round,
                          // most comparisons meet long runs of equal keys.
                          static const std::vector<std::string> kKeys{
                              "ELF 64-bit LSB shared object, x86-64, version 1 (SYSV), dynamically linked",
                              "elf 64-bit lsb shared object, x86-64, version 1 (sysv), dynamically linked",
                              "ELF 64-bit LSB shared object, x86-64, version 1 (SYSV), dynamically linked ",
                              "ASCII text",
                              "ascii text",
                              ""};
                          return kKeys[random() % kKeys.size()];
                      }},
        // Letters that fold beyond ASCII, and bytes that are not UTF-8.
        ReferenceCase{"FoldedAndIllFormed", SortKind::Text,
                      [](std::mt19937& random) {
                          // Pieces are joined without regard to character borders, so an
                          // incomplete sequence can stand before a letter or at the end of the
                          // cell.
                          return Pick(random,
                                      {"a", "A", "\xC3\xA9", "\xC3\x89", "\xC3\x9F", "\xE2\x84\xAA", "k", "\xCF\x82",
                                       "\xCE\xA3", "\xFF", "\xC3", "\xE2\x84", "\x7F"},
                                      4);
                      }},
        // Keys that differ only in their length or in bytes of value 0.
        ReferenceCase{
            "ZeroBytesAndLengths", SortKind::Text,
            [](std::mt19937& random) {
                // Puts 0 to 19 zero bytes between an optional "a" and an optional last byte. Code
                // that took a zero byte as the end of the text would treat many of these keys as
                // equal.
                return Pick(random, {"a"}, 1) + std::string(random() % 20, '\0') + Pick(random, {"\x01", "b"}, 1);
            }},
        // Cells equal in their first 259 characters sort as equal, whatever follows.
        ReferenceCase{"PastTheCharacterLimit", SortKind::Text,
                      [](std::mt19937& random) {
                          // After 257 characters only the first two of up to four pieces fall
                          // within 259 characters, so the later ones must not affect the order.
                          return std::string(257, 'x') + Pick(random, {"a", "B", "\xC3\xA9", "y"}, 4);
                      }},
        ReferenceCase{"Numbers", SortKind::UnsignedDecimal,
                      [](std::mt19937& random) {
                          // About a third of the cells come from this list, and the rest are
                          // numbers from 0 to 59, so equal keys are frequent, above all 0.
                          static const std::vector<std::string> kOthers{"none", "", " 7", "12abc", "-3"};
                          return random() % 3 == 0 ? kOthers[random() % kOthers.size()] : std::to_string(random() % 60);
                      }}),
    [](const auto& test) { return std::string(test.param.name); });

// Borrows the two columns and Column() for plain TEST_F tests. GetParam() must not be called in
// them, since they run without a parameter.
class ListSortStateTest : public ListSortTest { };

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

    // Another column starts ascending although the last sort was descending. Its cells "1" and "2"
    // belong to "b" and "a", which gives the order checked at the end.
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
    // The fixture has two columns, so 2 is the first index out of range. A refused sort leaves
    // both the rows and the sort state alone.
    EXPECT_FALSE(list.SortByColumn(2));
    EXPECT_FALSE(list.SortByColumn(-1));
    EXPECT_EQ(list.GetSortColumn(), -1);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"b", "a"}));
}

} // namespace
