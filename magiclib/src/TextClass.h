#pragma once
// The three encoding answers, read from libmagic's text test alone (a pass with every other
// test switched off, which costs a fraction of a full identification).

#include <string>
#include <string_view>

namespace lm64 {

struct TextClass {
    std::string mimeEncoding = "binary"; // libmagic's --mime-encoding answer
    std::string charset = "unknown";     // "ASCII", "UTF-8", "ISO-8859", ...
    std::string terminators = "unknown"; // "LF", "CRLF", "CR", "CRLF, LF", "none", ...
    std::string description;             // the text test's own answer, "" for data
    bool IsText() const { return !description.empty(); }
};

TextClass ClassifyText(std::string_view textTestAnswer);

} // namespace lm64
