#include "TextClass.h"

#include <array>

namespace lm64 {
namespace {

struct Code {
    std::string_view description; // as libmagic's text test prints it
    std::string_view mime;
    std::string_view charset;
};

// Longest descriptions first, so that a prefix never shadows a longer name.
constexpr std::array<Code, 12> kCodes{{
    {"Unicode text, UTF-8 (with BOM)", "utf-8", "UTF-8 (with BOM)"},
    {"Unicode text, UTF-16, little-endian", "utf-16le", "UTF-16LE"},
    {"Unicode text, UTF-16, big-endian", "utf-16be", "UTF-16BE"},
    {"Unicode text, UTF-32, little-endian", "utf-32le", "UTF-32LE"},
    {"Unicode text, UTF-32, big-endian", "utf-32be", "UTF-32BE"},
    {"Unicode text, UTF-8", "utf-8", "UTF-8"},
    {"Unicode text, UTF-7", "utf-7", "UTF-7"},
    {"Non-ISO extended-ASCII", "unknown-8bit", "Non-ISO extended-ASCII"},
    {"International EBCDIC", "ebcdic", "International EBCDIC"},
    {"ISO-8859", "iso-8859-1", "ISO-8859"},
    {"EBCDIC", "ebcdic", "EBCDIC"},
    {"ASCII", "us-ascii", "ASCII"},
}};

std::string Terminators(std::string_view answer)
{
    constexpr std::string_view kWith = ", with ", kTail = " line terminators";
    const size_t end = answer.find(kTail);
    if (end == std::string_view::npos)
        return "LF"; // the text test names terminators only when they are not plain LF
    const size_t start = answer.rfind(kWith, end);
    if (start == std::string_view::npos)
        return "LF";
    std::string_view what = answer.substr(start + kWith.size(), end - start - kWith.size());
    return what == "no" ? "none" : std::string(what);
}

} // namespace

TextClass ClassifyText(std::string_view answer)
{
    TextClass result;
    for (const Code& code : kCodes) {
        if (answer.substr(0, code.description.size()) == code.description) {
            result.mimeEncoding = code.mime;
            result.charset = code.charset;
            result.terminators = Terminators(answer);
            result.description = answer;
            break;
        }
    }
    return result;
}

} // namespace lm64
