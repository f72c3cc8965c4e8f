/*
 * Table-driven tests for the two functions behind file filters: MatchWildcard, which compares one
 * pattern with one name, and SplitFilterList, which cuts a semicolon-separated text into patterns.
 * Each table row becomes a GoogleTest parameter, and the test body compares the function's answer
 * with the one stored in the row. A second suite feeds MatchWildcard the shared case-folding
 * pairs, so that matching is held to the case rule those pairs describe. Rows share no state, so
 * their order does not matter.
 */
#include "fs/Wildcard.h"

#include "common/CaseName.h"
#include "support/CaseFoldingCases.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct WildcardCase {
    const char* pattern;
    const char* name;
    bool matches;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// WildcardCase; without it a failure would show the struct as raw bytes.
void PrintTo(const WildcardCase& c, std::ostream* out)
{
    *out << '"' << c.pattern << "\" / \"" << c.name << '"';
}

class MatchWildcardTest : public ::testing::TestWithParam<WildcardCase> { };

TEST_P(MatchWildcardTest, MatchesTheWholeNameIgnoringCase)
{
    const WildcardCase& c = GetParam();
    EXPECT_EQ(MatchWildcard(c.pattern, c.name), c.matches)
        << "pattern \"" << c.pattern << "\" name \"" << c.name << "\"";
}

// The whole name must be used up: "*a*b" fails on "xxaYYbc" because the c is left after the last
// b, while "*" accepts the empty name because a star may take nothing. Pattern and name both go
// into the test name, since several rows share a pattern and GoogleTest needs unique names within
// a suite.
INSTANTIATE_TEST_SUITE_P(
    Cases, MatchWildcardTest,
    ::testing::Values(WildcardCase{"*.EXE", "setup.exe", true}, WildcardCase{"*.exe", "SETUP.EXE", true},
                      WildcardCase{"a?c", "abc", true}, WildcardCase{"a?c", "ac", false},
                      WildcardCase{"a?c", "abbc", false}, WildcardCase{"*", "", true}, WildcardCase{"", "x", false},
                      WildcardCase{"", "", true}, WildcardCase{"*a*b", "xxaYYb", true},
                      WildcardCase{"*a*b", "xxaYYbc", false}, WildcardCase{"*.exe", "a.exe.bak", false},
                      WildcardCase{"*.exe", "exe", false}, WildcardCase{"*.tar.gz", "backup.TAR.GZ", true},
                      WildcardCase{"*.tar.gz", "backup.tar.gz.part", false},
                      WildcardCase{"*.tar.gz", "backup.tgz", false},
                      // The first ".gz" is not the last: the single backtracking point must move on.
                      WildcardCase{"*.gz", "a.gz.b.gz", true}, WildcardCase{"a*a*a", "aaXaYa", true},
                      WildcardCase{"a*a*a", "aa", false}, WildcardCase{"**", "x", true}, WildcardCase{"x**", "x", true},
                      WildcardCase{"?", "", false}, WildcardCase{"readme", "README", true},
                      WildcardCase{"readme", "readme.txt", false},
                      // Non-ASCII letters fold too, and "?" takes a whole code point, not a byte.
                      WildcardCase{"\xC3\xA9t\xC3\xA9.txt", "\xC3\x89T\xC3\x89.TXT", true},
                      WildcardCase{"?t?.txt", "\xC3\xA9t\xC3\xA9.txt", true},
                      WildcardCase{"??t??.txt", "\xC3\xA9t\xC3\xA9.txt", false},
                      WildcardCase{"*\xCF\x83", "\xCE\xA3\xCE\xA3", true},
                      // An ill-formed sequence is one character, equal only to the same bytes.
                      WildcardCase{"??.bin", "\xFF\xFE.bin", true}, WildcardCase{"?.bin", "\xFF\xFE.bin", false},
                      WildcardCase{"\xFF*", "\xFF\xFE.bin", true}, WildcardCase{"\xFE*", "\xFF\xFE.bin", false},
                      WildcardCase{"\xC3*", "\xC3\xA9", false}, WildcardCase{"?", "\xE2\x82", true},
                      WildcardCase{"??", "\xE2\x82", false}, WildcardCase{"\xEF\xBF\xBD", "\xFF", false},
                      WildcardCase{"\xEF\xBF\xBD", "\xEF\xBF\xBD", true}),
    [](const auto& p) { return CaseName(p.param.pattern) + "_on_" + CaseName(p.param.name); });

class WildcardFoldingTest : public ::testing::TestWithParam<CaseFoldingCase> { };

TEST_P(WildcardFoldingTest, LiteralPatternsMatchByTheProgramsCaseRule)
{
    // A pattern without wildcards has to cover the whole name, so it matches exactly when the pair
    // compares as equal, order 0.
    EXPECT_EQ(MatchWildcard(GetParam().a, GetParam().b), GetParam().order == 0);
    // With a star on both sides the same text may start anywhere in b, which turns the match into
    // a substring search.
    EXPECT_EQ(MatchWildcard("*" + GetParam().a + "*", GetParam().b), GetParam().aInsideB);
}

INSTANTIATE_TEST_SUITE_P(Pairs, WildcardFoldingTest, CaseFoldingCases(), CaseFoldingCaseName);

struct SplitCase {
    const char* text;
    std::vector<std::string> tokens;
};

void PrintTo(const SplitCase& c, std::ostream* out)
{
    *out << '"' << c.text << '"';
}

class SplitFilterListTest : public ::testing::TestWithParam<SplitCase> { };

TEST_P(SplitFilterListTest, KeepsTheNonEmptyTokensInOrder)
{
    EXPECT_EQ(SplitFilterList(GetParam().text), GetParam().tokens);
}

// The row " *.exe ;\t*.dll\t; " yields two tokens: each piece is trimmed, and the last one is then
// empty and dropped. Blanks inside a token stay, so "a b; c" gives "a b" and "c".
INSTANTIATE_TEST_SUITE_P(Cases, SplitFilterListTest,
                         ::testing::Values(SplitCase{"*.exe;;*.dll;", {"*.exe", "*.dll"}},
                                           SplitCase{"*.exe;*.dll;*.sys", {"*.exe", "*.dll", "*.sys"}},
                                           SplitCase{";*.exe", {"*.exe"}}, SplitCase{"", {}}, SplitCase{";;;", {}},
                                           SplitCase{"a b; c", {"a b", "c"}}, SplitCase{"x", {"x"}},
                                           // Blanks around a pattern are the list's layout, not part of the pattern.
                                           SplitCase{"*.exe; *.dll", {"*.exe", "*.dll"}},
                                           SplitCase{" *.exe ;\t*.dll\t; ", {"*.exe", "*.dll"}},
                                           SplitCase{" ;\t;", {}}),
                         [](const auto& p) { return CaseName(p.param.text); });

} // namespace
