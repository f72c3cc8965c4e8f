#pragma once
// The three encoding answers, read from libmagic's text test alone (passes with every other
// test switched off, which cost a fraction of a full identification): the MIME encoding as
// its MIME-encoding pass prints it, the character set and line terminators from its
// description. The two do not always agree (text padded with NUL bytes is described as
// text, but its MIME encoding is "binary"), and the MIME encoding is libmagic's own word.

#include <string>
#include <string_view>

namespace lm64 {

struct TextClass {
    std::string mimeEncoding = "binary"; // libmagic's --mime-encoding answer, "" when it has none
    std::string charset = "unknown"; // "ASCII", "UTF-8", "ISO-8859", ...
    std::string terminators = "unknown"; // "LF", "CRLF", "CR", "CRLF, LF", "none", ...
    std::string description; // the text test's own answer, "" for data
    bool IsText() const { return !description.empty(); }
};

// textTestAnswer: the text test's description; mimeEncoding: its MIME-encoding pass's answer,
// null when that pass printed nothing (a broken symbolic link).
TextClass ClassifyText(std::string_view textTestAnswer, const char* mimeEncoding);

} // namespace lm64
