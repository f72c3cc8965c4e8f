/*
 * Turns unprintable characters into octal escapes; one decoding loop serves both as the yes-or-no
 * test behind DecodesInLocale and as the escaper behind Printable.
 */
#include "Printable.h"

#include <cctype>
#include <cwchar>
#include <cwctype>

namespace lm64 {
namespace {

void Octal(std::string& out, unsigned char c)
{
    out += '\\';
    // The top digit holds only two bits, so each byte gives exactly three digits: 0x1B becomes
    // \033.
    out += static_cast<char>('0' + ((c >> 6) & 3));
    out += static_cast<char>('0' + ((c >> 3) & 7));
    out += static_cast<char>('0' + (c & 7));
}

// Reads s in the locale's multibyte encoding; false (with out incomplete) where it does not decode.
bool Multibyte(std::string_view s, std::string* out)
{
    std::mbstate_t state{};
    for (size_t at = 0; at < s.size();) {
        wchar_t c = 0;
        size_t n = std::mbrtowc(&c, s.data() + at, s.size() - at, &state);
        if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2))
            return false;
        // mbrtowc returns 0 for a null character, which still takes up one byte here; without this
        // the loop would stay on it for ever.
        n = n == 0 ? 1 : n;
        if (!out) {
        } else if (std::iswprint(static_cast<wint_t>(c))) {
            out->append(s.substr(at, n));
        } else {
            for (size_t i = 0; i < n; ++i)
                Octal(*out, static_cast<unsigned char>(s[at + i]));
        }
        at += n;
    }
    return true;
}

} // namespace

bool DecodesInLocale(std::string_view answer)
{
    return Multibyte(answer, nullptr);
}

std::string Printable(std::string_view piece, bool multibyte)
{
    std::string out;
    out.reserve(piece.size());
    if (multibyte && Multibyte(piece, &out))
        return out;
    // A failed decode leaves the characters before the bad one in out, so they are dropped before
    // the piece is redone byte by byte.
    out.clear();
    for (const char c : piece) {
        if (std::isprint(static_cast<unsigned char>(c)))
            out += c;
        else
            Octal(out, static_cast<unsigned char>(c));
    }
    return out;
}

std::string Printable(std::string_view answer)
{
    return Printable(answer, true);
}

} // namespace lm64
