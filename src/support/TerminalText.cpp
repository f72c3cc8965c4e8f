#include "support/TerminalText.h"

#include "support/Text.h"

#include <cstdio>

namespace {

void AppendEscapedBytes(std::string& out, std::string_view bytes)
{
    for (const char byte : bytes) {
        char escape[5];
        std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(byte));
        out += escape;
    }
}

// C0 controls, DEL and the C1 controls (CSI, U+009B, among them), which terminals act upon.
bool IsControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

} // namespace

std::string TerminalSafe(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const text::DecodedChar decoded = text::DecodeUtf8(text);
        const std::string_view bytes = text.substr(0, decoded.length);
        const bool illFormed = decoded.codePoint == text::kReplacementCharacter && bytes != "\xEF\xBF\xBD";
        if (decoded.codePoint == '\\')
            out += "\\\\";
        else if (illFormed || IsControl(decoded.codePoint))
            AppendEscapedBytes(out, bytes);
        else
            out.append(bytes);
        text.remove_prefix(decoded.length);
    }
    return out;
}

std::string MessageLine(std::string_view text)
{
    std::string flat;
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n')
            continue;
        flat += text[at] == '\n' || text[at] == '\r' ? ' ' : text[at];
    }
    return TerminalSafe(flat);
}
