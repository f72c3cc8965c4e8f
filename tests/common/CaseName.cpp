/*
 * Turns any text into a name of letters, digits and underscores by walking it byte by byte. Runs
 * of name characters are kept together, and every other byte becomes a word or a hex value of its
 * own. A result that grows too long is cut and completed from the original text, so what the cut
 * drops still counts.
 */
#include "common/CaseName.h"

#include <cstdint>
#include <cstdio>

namespace {

// Longer names are cut and get the text's length and checksum, so that they stay distinct.
constexpr std::size_t kMaxName = 64;
// With a 5000-byte text the cut name has 40 + 1 + 4 + 7 + 8 = 60 characters.
constexpr std::size_t kKeptOfALongName = 40;

const char* WordFor(char c)
{
    switch (c) {
    case ' ': return "Space";
    case '\t': return "Tab";
    case '\n': return "LF";
    case '\r': return "CR";
    case '\0': return "Nul";
    case '!': return "Bang";
    case '"': return "Quote";
    case '#': return "Hash";
    case '$': return "Dollar";
    case '%': return "Percent";
    case '&': return "Amp";
    case '\'': return "Apostrophe";
    case '(': return "LParen";
    case ')': return "RParen";
    case '*': return "Star";
    case '+': return "Plus";
    case ',': return "Comma";
    case '-': return "Dash";
    case '.': return "Dot";
    case '/': return "Slash";
    case ':': return "Colon";
    case ';': return "Semicolon";
    case '<': return "Lt";
    case '=': return "Equals";
    case '>': return "Gt";
    case '?': return "Query";
    case '@': return "At";
    case '[': return "LBracket";
    case '\\': return "Backslash";
    case ']': return "RBracket";
    case '^': return "Caret";
    case '`': return "Backquote";
    case '{': return "LBrace";
    case '|': return "Bar";
    case '}': return "RBrace";
    case '~': return "Tilde";
    default: return nullptr;
    }
}

bool IsNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// digits is the least width, filled with zeros: 7 with two digits gives "07".
std::string Hex(uint32_t value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, static_cast<unsigned>(value));
    return text;
}

// FNV-1a: the same text gives the same value on every run and machine.
uint32_t Checksum(std::string_view text)
{
    uint32_t hash = 2166136261u;
    for (char c : text) {
        // Without the cast a byte such as 0xFF could be sign-extended and change the upper bits of
        // the hash where char is signed.
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

} // namespace

std::string CaseName(std::string_view text)
{
    if (text.empty())
        return "Empty";
    std::string name;
    bool inWord = false;
    for (char c : text) {
        if (IsNameCharacter(c)) {
            // A separator is due only when a word follows a spelt character: "a b" gives
            // "a_Space_b", while "ab" stays whole.
            if (!name.empty() && !inWord)
                name += '_';
            name += c;
            inWord = true;
            continue;
        }
        if (!name.empty())
            name += '_';
        const char* word = WordFor(c);
        name += word ? word : "x" + Hex(static_cast<unsigned char>(c), 2);
        inWord = false;
    }
    // The limit applies to the spelt name, so a short text of many special characters can be cut
    // too. Length and checksum come from the text, not from the name.
    if (name.size() > kMaxName)
        name = name.substr(0, kKeptOfALongName) + "_" + std::to_string(text.size()) + "_bytes_" +
               Hex(Checksum(text), 8);
    return name;
}

std::string CaseName(const char* text)
{
    // The explicit string_view picks the other overload; passing text itself would call this
    // function again without end.
    return text ? CaseName(std::string_view(text)) : "Null";
}
