/*
 * Appends JSON string literals one code point at a time, and encodes raw bytes as padded base64.
 */
#include "cli/JsonText.h"

#include "support/Text.h"

#include <cstdio>

void AppendJsonString(std::string& out, std::string_view value)
{
    out += '"';
    while (!value.empty()) {
        const text::DecodedChar c = text::DecodeUtf8(value);
        // Takes at least one byte, so the loop ends even when the decoder reports length 0.
        value.remove_prefix(c.length ? c.length : 1);
        const char32_t cp = c.codePoint;
        if (cp == '"' || cp == '\\') {
            out += '\\';
            out += static_cast<char>(cp);
        } else if (cp < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(cp));
            out += escape;
        } else {
            text::AppendUtf8(out, cp);
        }
    }
    out += '"';
}

std::string Base64(std::string_view bytes)
{
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t at = 0; at < bytes.size(); at += 3) {
        const size_t n = bytes.size() - at < 3 ? bytes.size() - at : 3;
        uint32_t group = 0;
        // Missing bytes count as zero, so a group always has 24 bits.
        for (size_t i = 0; i < 3; ++i)
            group = group << 8 | (i < n ? static_cast<unsigned char>(bytes[at + i]) : 0u);
        // n bytes fill n + 1 digits and "=" fills the rest: the single byte "M" (0x4D) gives
        // "TQ==".
        for (size_t i = 0; i < 4; ++i)
            out += i <= n ? kDigits[(group >> (18 - 6 * i)) & 0x3F] : '=';
    }
    return out;
}
