/*
 * Splits the text test's printed description back into fields: the character set comes from the
 * words it starts with, the line terminators from a phrase further on. An answer that starts with
 * no known code, such as "data", keeps the default "unknown" fields and an empty description, so
 * IsText is false.
 */
#include "TextClass.h"

#include <array>

namespace lm64 {
namespace {

struct Code {
    std::string_view description; // as libmagic's text test prints it
    std::string_view charset;
};

// Longest descriptions first, so that a prefix never shadows a longer name.
constexpr std::array<Code, 12> kCodes{{
    {"Unicode text, UTF-8 (with BOM)", "UTF-8 (with BOM)"},
    {"Unicode text, UTF-16, little-endian", "UTF-16LE"},
    {"Unicode text, UTF-16, big-endian", "UTF-16BE"},
    {"Unicode text, UTF-32, little-endian", "UTF-32LE"},
    {"Unicode text, UTF-32, big-endian", "UTF-32BE"},
    {"Unicode text, UTF-8", "UTF-8"},
    {"Unicode text, UTF-7", "UTF-7"},
    {"Non-ISO extended-ASCII", "Non-ISO extended-ASCII"},
    {"International EBCDIC", "International EBCDIC"},
    {"ISO-8859", "ISO-8859"},
    {"EBCDIC", "EBCDIC"},
    {"ASCII", "ASCII"},
}};

std::string Terminators(std::string_view answer)
{
    constexpr std::string_view kWith = ", with ", kTail = " line terminators";
    const size_t end = answer.find(kTail);
    if (end == std::string_view::npos)
        return "LF"; // the text test names terminators only when they are not plain LF
    // Searching backwards from the tail skips earlier clauses: "ASCII text, with very long lines
    // (400), with CRLF, LF line terminators" gives "CRLF, LF".
    const size_t start = answer.rfind(kWith, end);
    if (start == std::string_view::npos)
        return "LF";
    std::string_view what = answer.substr(start + kWith.size(), end - start - kWith.size());
    return what == "no" ? "none" : std::string(what);
}

} // namespace

TextClass ClassifyText(std::string_view answer, const char* mimeEncoding)
{
    TextClass result;
    // Set before the search, so it is kept even when no code matches.
    result.mimeEncoding = mimeEncoding ? mimeEncoding : "";
    for (const Code& code : kCodes) {
        // substr stops at the end of a shorter answer, so the comparison just fails there.
        if (answer.substr(0, code.description.size()) == code.description) {
            result.charset = code.charset;
            result.terminators = Terminators(answer);
            result.description = answer;
            break;
        }
    }
    return result;
}

} // namespace lm64
