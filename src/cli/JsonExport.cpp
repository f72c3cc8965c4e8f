#include "cli/JsonExport.h"

#include "support/Text.h"

#include <cstdio>

namespace {

const char* const kKeys[kRowTextCount] = {"name", "description", "type", "extension", "encoding", "path"};

// JSON strings are Unicode: a byte that is not valid UTF-8 (a file name in another encoding)
// becomes U+FFFD there; the other formats keep the bytes.
void AppendString(std::string& out, const std::string& value)
{
    out += '"';
    std::string_view rest = value;
    while (!rest.empty()) {
        const text::DecodedChar c = text::DecodeUtf8(rest);
        rest.remove_prefix(c.length ? c.length : 1);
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

} // namespace

std::string ExportJson(const CResultList& list)
{
    std::string out = "[\n";
    const int rows = list.GetItemCount();
    for (int row = 0; row < rows; ++row) {
        out += "  {";
        for (int column = 0; column < kRowTextCount; ++column) {
            out += '"';
            out += kKeys[column];
            out += "\": ";
            AppendString(out, list.GetItemText(row, column));
            out += ", ";
        }
        uint64_t kind = 0;
        list.GetItemData(row, &kind, nullptr);
        out += "\"kind\": " + std::to_string(kind) + (row + 1 < rows ? "},\n" : "}\n");
    }
    out += "]\n";
    return out;
}
