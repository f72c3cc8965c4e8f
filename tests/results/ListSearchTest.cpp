/*
 * Searches a small result list by plain text and by regular expression, then checks both the
 * returned flag and the rows left selected. The fixture fills five rows that the table cases refer
 * to by index, and every search runs on a fresh CListSearch, so the selection in the list is what
 * FindNext and FindPrevious continue from. Further tests run the search under another locale, on
 * an empty list, on a very long cell and on the shared case-folding pairs. The last ones use
 * CSearchPattern and FormatSearchFailure directly, without a list.
 */
#include "results/ListSearch.h"

#include <gtest/gtest.h>

#include <clocale>

#include "results/SearchPattern.h"
#include "support/CaseFoldingCases.h"

namespace {

enum class Op { Find, Next, Previous };

struct SearchCase {
    const char* name;
    Op op;
    // Rows selected before the search. Next and Previous take their starting point from here,
    // while Find ignores it.
    std::vector<int> selectedBefore;
    std::string text;
    // Zero-based column to search, or -1 for all columns.
    int column;
    bool regex;
    bool found;
    // The complete selection expected afterwards. A search that finds nothing must leave
    // selectedBefore as it was.
    std::vector<int> selectedAfter;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of SearchCase.
void PrintTo(const SearchCase& test, std::ostream* out)
{
    *out << test.name;
}

class ListSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* title : {"Name", "Description", "Type", "Extension", "Encoding", "Path"})
            list.AddColumn(title, 100);
        list.AppendItem(
            {"a.exe", "PE32 executable (GUI) Intel 80386", "application/x-dosexec", "exe", "binary", "/x/a.exe"},
            kRowKindMatch);
        list.AppendItem({"b.txt", "ASCII text", "text/plain", "txt", "us-ascii", "/x/b.txt"}, kRowKindMatch);
        list.AppendItem({"c.exe", "PE32+ executable", "application/x-dosexec", "exe", "binary", "/x/c.exe"},
                        kRowKindMatch);
        list.AppendItem({"caf\xC3\xA9", "\xC3\x9Cnicode text", "text/plain", "", "utf-8", "/x/caf\xC3\xA9"},
                        kRowKindMatch);
        // Row 4 holds 300 letters and "tail", 304 characters in all. The 284-character search text
        // of TextLongerThanTheFirstBuffer matches only from the 21st character on.
        list.AppendItem({"long", std::string(300, 'q') + "tail", "", "", "", "/x/long"}, kRowKindNoMatch);
    }

    std::vector<int> Selected() const
    {
        std::vector<int> rows;
        for (int row = 0; row < list.GetItemCount(); ++row) {
            if (list.IsSelected(row))
                rows.push_back(row);
        }
        return rows;
    }

    bool Run(Op op, const std::string& text, int column, bool regex)
    {
        // A new search object for each call shows that no position is remembered outside the
        // list's selection.
        CListSearch search(list);
        switch (op) {
        case Op::Find: return search.Find(text, column, regex);
        case Op::Next: return search.FindNext(text, column, regex);
        case Op::Previous: return search.FindPrevious(text, column, regex);
        }
        return false;
    }

    CResultList list;
};

class ListSearchCaseTest : public ListSearchTest, public ::testing::WithParamInterface<SearchCase> { };

TEST_P(ListSearchCaseTest, FindsTheRowAndSelectsItAlone)
{
    const SearchCase& param = GetParam();
    // SetSelected adds to the selection, so {1, 3} leaves both rows selected. FindNext then starts
    // at row 2, after the first of them, not after the last.
    for (int row : param.selectedBefore)
        list.SetSelected(row, true);
    EXPECT_EQ(Run(param.op, param.text, param.column, param.regex), param.found);
    EXPECT_EQ(Selected(), param.selectedAfter);
}

// Expected rows follow from the fixture. "exe" after row 0 gives row 2, although row 0 contains it
// in several cells. As a regular expression it must equal a cell: column 1 has no such cell, but
// with column -1 the extension of row 0 fits. "caf." fits row 3 because the two bytes of its last
// letter count as one character. "(.)\1.*" needs two equal leading characters, which in column 1
// only the "qq" of row 4 offers.
INSTANTIATE_TEST_SUITE_P(
    Searches, ListSearchCaseTest,
    ::testing::Values(
        SearchCase{"PlainIgnoresCase", Op::Find, {}, "pe32", -1, false, true, {0}},
        SearchCase{"FindStartsAtTheTop", Op::Find, {2}, "exe", -1, false, true, {0}},
        SearchCase{"EmptyTextFindsTheFirstRow", Op::Find, {}, "", -1, false, true, {0}},
        SearchCase{"EmptyTextNextFindsTheFollowingRow", Op::Next, {1}, "", -1, false, true, {2}},
        SearchCase{"NextSkipsTheRestOfTheFoundRow", Op::Next, {0}, "exe", -1, false, true, {2}},
        SearchCase{"NextWithoutSelectionStartsAtTheTop", Op::Next, {}, "ascii", -1, false, true, {1}},
        SearchCase{"NextStartsAfterTheFirstSelected", Op::Next, {1, 3}, "exe", -1, false, true, {2}},
        SearchCase{"NextDoesNotWrap", Op::Next, {2}, "pe32", -1, false, false, {2}},
        SearchCase{"NextFromTheLastRowFindsNothing", Op::Next, {4}, "", -1, false, false, {4}},
        SearchCase{"PreviousWithoutSelection", Op::Previous, {}, "exe", -1, false, false, {}},
        SearchCase{"PreviousFromTheFirstRow", Op::Previous, {0}, "exe", -1, false, false, {0}},
        SearchCase{"PreviousWalksBackward", Op::Previous, {3}, "exe", -1, false, true, {2}},
        SearchCase{"PreviousDoesNotWrap", Op::Previous, {2}, "ascii text", 1, false, true, {1}},
        SearchCase{"OneColumnOnly", Op::Find, {}, "txt", 0, false, true, {1}},
        SearchCase{"OneColumnMisses", Op::Find, {}, "intel", 2, false, false, {}},
        SearchCase{"NonAsciiText", Op::Find, {}, "\xC3\x9Cnicode", -1, false, true, {3}},
        SearchCase{"TextLongerThanTheFirstBuffer", Op::Find, {}, std::string(280, 'Q') + "TAIL", -1, false, true, {4}},
        SearchCase{"RegexMatchesWholeCellsOnly", Op::Find, {}, "exe", 1, true, false, {}},
        SearchCase{"RegexAcrossTheCell", Op::Find, {}, ".*exe.*", 1, true, true, {0}},
        SearchCase{"RegexIsCaseSensitive", Op::Find, {}, ".*Exe.*", 1, true, false, {}},
        SearchCase{"RegexWholeCellInAnyColumn", Op::Find, {}, "exe", -1, true, true, {0}},
        SearchCase{"RegexDotIsOneCharacter", Op::Find, {}, "caf.", 0, true, true, {3}},
        SearchCase{"RegexNext", Op::Next, {0}, "PE32.*", 1, true, true, {2}},
        SearchCase{"RegexThatDoesNotCompile", Op::Find, {1}, "(", -1, true, false, {1}},
        SearchCase{"RegexBackReference", Op::Find, {}, "(.)\\1.*", 1, true, true, {4}}),
    [](const auto& test) { return std::string(test.param.name); });

// Case folding follows the character-type locale in force, as the desktop program sets it.
TEST_F(ListSearchTest, PlainSearchFoldsNonAsciiCaseUnderAUtf8Locale)
{
    // Copied into a string because a later setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string previous = std::setlocale(LC_CTYPE, nullptr);
    if (!std::setlocale(LC_CTYPE, "C.UTF-8"))
        GTEST_SKIP() << "no C.UTF-8 locale";
    // The result is kept until the old locale is back, since the locale belongs to the whole
    // process and later tests share it.
    const bool found = CListSearch(list).Find("\xC3\xBCNICODE", -1, false);
    std::setlocale(LC_CTYPE, previous.c_str());
    EXPECT_TRUE(found);
    EXPECT_EQ(Selected(), (std::vector<int>{3}));
}

TEST_F(ListSearchTest, HiddenColumnsAreSearchedToo)
{
    // Width 0 hides the Path column, the only one that contains "/x/b".
    list.SetColumnWidth(5, 0);
    EXPECT_TRUE(CListSearch(list).Find("/x/b", -1, false));
    EXPECT_EQ(Selected(), (std::vector<int>{1}));
}

TEST_F(ListSearchTest, EmptyListFindsNothing)
{
    // Empty text matches any row, so only the missing rows can make these three searches fail.
    list.Clear();
    EXPECT_FALSE(CListSearch(list).Find("", -1, false));
    EXPECT_FALSE(CListSearch(list).FindNext("", -1, false));
    EXPECT_FALSE(CListSearch(list).FindPrevious("", -1, false));
}

// The standard matcher recurses once per character; a long cell must not end the program.
TEST_F(ListSearchTest, RegexOverAVeryLongCell)
{
    // Becomes row 5, after the five rows of the fixture. Its description has 201003 characters,
    // and the pattern must cover all of them because a regular expression has to match the whole
    // cell.
    list.AppendItem({"huge", std::string(200000, 'a') + "exe" + std::string(1000, 'b'), "", "", "", ""}, kRowKindMatch);
    EXPECT_TRUE(CListSearch(list).Find("(a|b)*exe.*", 1, true));
    EXPECT_EQ(Selected(), (std::vector<int>{5}));
}

class ListSearchFoldingTest : public ::testing::TestWithParam<CaseFoldingCase> { };

// In the process's "C" locale, as the command line runs: the rule does not depend on it.
TEST_P(ListSearchFoldingTest, FindsACellByTheProgramsCaseRule)
{
    CResultList list;
    list.AddColumn("Name", 100);
    // The cell is b and the search text is a, so the expected flag is whether a occurs inside b
    // under case folding.
    list.AppendItem({GetParam().b, "", "", "", "", ""}, kRowKindMatch);
    EXPECT_EQ(CListSearch(list).Find(GetParam().a, 0, false), GetParam().aInsideB);
}

INSTANTIATE_TEST_SUITE_P(Pairs, ListSearchFoldingTest, CaseFoldingCases(), CaseFoldingCaseName);

TEST(SearchPatternTest, PatternThatDoesNotCompileReportsAndMatchesNothing)
{
    const CSearchPattern pattern("[a");
    EXPECT_FALSE(pattern.IsCompiled());
    EXPECT_FALSE(pattern.GetErrorText().empty());
    // Starts as true to prove that MatchWhole writes false even when it reports failure.
    bool matched = true;
    EXPECT_FALSE(pattern.MatchWhole("[a", matched));
    EXPECT_FALSE(matched);
}

TEST(SearchPatternTest, DeeplyNestedPatternIsRefusedNotRecursedInto)
{
    const std::string deep = std::string(100000, '(') + "a" + std::string(100000, ')');
    const CSearchPattern pattern(deep);
    EXPECT_FALSE(pattern.IsCompiled());
    // Nesting of exactly kMaxGroupDepth is still accepted, so the limit is inclusive.
    const CSearchPattern allowed(std::string(CSearchPattern::kMaxGroupDepth, '(') + "a" +
                                 std::string(CSearchPattern::kMaxGroupDepth, ')'));
    bool matched = false;
    EXPECT_TRUE(allowed.MatchWhole("a", matched));
    EXPECT_TRUE(matched);
}

// Back-references need the backtracking matcher, which is kept to texts it can walk safely.
TEST(SearchPatternTest, BackReferenceGivesUpOnLongTexts)
{
    const CSearchPattern pattern("(a)\\1*");
    ASSERT_TRUE(pattern.IsCompiled());
    bool matched = false;
    EXPECT_TRUE(pattern.MatchWhole("aaaa", matched));
    EXPECT_TRUE(matched);
    // The smallest length over the budget when the cost is text length times pattern length plus
    // one. With a budget of 70 it would be 70 / 7 + 1 = 11, and 11 * 7 = 77 exceeds 70. Changing
    // the pattern means changing the 6.
    const size_t tooLong = CSearchPattern::kBacktrackingBudget / (6 + 1) + 1; // six characters of pattern
    // matched is still true from the short text, so the check below also proves that giving up
    // resets it.
    EXPECT_FALSE(pattern.MatchWhole(std::string(tooLong, 'a'), matched));
    EXPECT_FALSE(matched);
}

TEST(SearchFailureTest, MessageNamesTheText)
{
    EXPECT_EQ(FormatSearchFailure(false, "pe32"), "No string containing \"pe32\" found");
    EXPECT_EQ(FormatSearchFailure(true, "pe32"), "No more string containing \"pe32\" found");
}

} // namespace
