#pragma once
// Names for the cases of a test table, made of the case's own texts, so that a case keeps its
// name from run to run and can be run again by it. GoogleTest takes letters, digits and "_"
// only: those stay as they are, any other character is spelt as a word between underscores
// ("*.exe" is "Star_Dot_exe"), and a byte outside printable ASCII as its value ("xFF").

#include <string>
#include <string_view>

std::string CaseName(std::string_view text);
// A null text is "Null", so that tables of optional texts can be named too.
std::string CaseName(const char* text);

// The name generator of a table whose parameters are texts.
struct NamedByText {
    template <class Info>
    std::string operator()(const Info& info) const
    {
        return CaseName(info.param);
    }
};
