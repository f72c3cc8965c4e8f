/*
 * Turns the whole list into one JSON array held in memory. ExportJson writes the six texts of each
 * row through AppendString, then the numeric kind, and for a match of the file's own content the
 * object that RuleObject builds. The texts come by column number, so kKeys must keep the column
 * order of the list.
 */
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
        // A decoded length of 0 still drops one byte, so the loop is sure to end.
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

// "why this answer": the rule that printed the description, or what is known of it.
std::string RuleObject(const MatchRule& rule)
{
    if (rule.origin == kRuleOriginBuiltIn)
        return "{\"origin\": \"built-in\"}";
    if (rule.origin != kRuleOriginDatabase)
        return "{\"origin\": \"unknown\"}";
    std::string out = "{\"origin\": \"database\", \"file\": ";
    // The source file may be a null pointer, which is written as JSON null and not as an empty
    // string.
    if (rule.sourceFile)
        AppendString(out, rule.sourceFile);
    else
        out += "null";
    out += ", \"line\": " + std::to_string(rule.line) + ", \"strength\": ";
    // A strength of 0 is written as null.
    out += rule.strength ? std::to_string(rule.strength) : "null";
    return out + "}";
}

bool IsMatchRow(uint64_t kind)
{
    const uint64_t base = BaseRowKind(kind);
    // Rows of PE resources are left out even when their base kind is a match, so they carry no
    // "rule" key.
    return !IsPeResourceRow(kind) && (base == kRowKindMatch || base == kRowKindOneOfSeveral);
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
            // The trailing comma is right even after the last column, because "kind" follows in
            // every row.
            out += ", ";
        }
        ListItemData data;
        list.GetItemRecord(row, data);
        out += "\"kind\": " + std::to_string(data.kind);
        if (IsMatchRow(data.kind))
            out += ", \"rule\": " + RuleObject(data.rule);
        out += row + 1 < rows ? "},\n" : "}\n";
    }
    out += "]\n";
    return out;
}
