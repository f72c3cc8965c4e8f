#pragma once
// The pairs that pin down the program's one case-folding rule. Every place that compares
// without regard to case (the rule itself, wildcards, the list's search and sort, the walker's
// order) is tested against the same table, so that they cannot drift apart.

#include <gtest/gtest.h>

#include <string>

struct CaseFoldingCase {
    const char* name;
    std::string a;
    std::string b;
    int order; // the sign of comparing a with b ignoring case
    bool aInsideB; // b holds a ignoring case
};

inline void PrintTo(const CaseFoldingCase& c, std::ostream* out)
{
    *out << c.name;
}

inline std::string CaseFoldingCaseName(const ::testing::TestParamInfo<CaseFoldingCase>& info)
{
    return info.param.name;
}

inline auto CaseFoldingCases()
{
    return ::testing::Values(
        CaseFoldingCase{"AsciiLetters", "ReadMe.TXT", "readme.txt", 0, true},
        CaseFoldingCase{"LatinOne", "\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9", 0, true}, // ÉTÉ, été
        CaseFoldingCase{"LatinExtended",
                        "\xC5\x81\xC3\xB3"
                        "d\xC5\xBA",
                        "\xC5\x82\xC3\x93"
                        "D\xC5\xB9",
                        0, true}, // Łódź
        CaseFoldingCase{"Cyrillic", "\xD0\xA4\xD0\x90\xD0\x99\xD0\x9B", "\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB", 0,
                        true}, // ФАЙЛ
        // Capital, small and final sigma are one letter.
        CaseFoldingCase{"GreekSigmas", "\xCE\xA3\xCE\xBF\xCF\x82", "\xCF\x83\xCE\x9F\xCE\xA3", 0, true},
        CaseFoldingCase{"KelvinSign", "\xE2\x84\xAA", "k", 0, true},
        CaseFoldingCase{"DottedCapitalIIsNotI", "\xC4\xB0", "i", 1, false},
        CaseFoldingCase{"SharpSIsNotSs", "\xC3\x9F", "ss", 1, false},
        CaseFoldingCase{"TimesBeforeDivide", "\xC3\x97", "\xC3\xB7", -1, false},
        CaseFoldingCase{"DigitsAsCharacters", "a10", "A9", -1, false},
        CaseFoldingCase{"PrefixFirst", "AB", "abc", -1, true},
        CaseFoldingCase{"IllFormedBytesDiffer", "\xFF", "\xFE", 1, false},
        // A literal U+FFFD is a character; a byte that is not UTF-8 is not the same.
        CaseFoldingCase{"IllFormedAfterReplacement", "\xFF", "\xEF\xBF\xBD", 1, false},
        CaseFoldingCase{"IllFormedInsideAName", "x\xE2\x82y", "X\xE2\x82Y", 0, true},
        // A cut-off sequence is not part of the character it was cut from.
        CaseFoldingCase{"TruncatedIsNotTheCharacter", "\xE2\x82", "\xE2\x82\xAC", 1, false});
}
