#pragma once
// The bytes of settings files written as UTF-16LE, as the tests compare them.

#include "support/Text.h"

#include <string>
#include <string_view>

// UTF-8 text as UTF-16LE bytes.
inline std::string Utf16Le(std::string_view utf8)
{
    std::string bytes;
    for (char16_t unit : text::Utf8ToUtf16(utf8)) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

// The bytes of a UTF-16LE file holding the text, byte-order mark first.
inline std::string Utf16LeFile(std::string_view utf8)
{
    return "\xFF\xFE" + Utf16Le(utf8);
}
