/*
 * Writes each row as one JSON object, either inside an array or as separate records. Begin, then
 * Row for each row, then End must run in that order on one instance, because first_ remembers
 * whether a row was written and so decides the separators and the closing bracket. Object joins
 * the text by hand in a fixed key order, and the optional keys after "encoding" each bring their
 * own leading comma.
 */
#include "cli/JsonFormat.h"

#include "cli/JsonText.h"
#include "support/Text.h"

namespace {

void AppendKey(std::string& out, const char* key)
{
    out += '"';
    out += key;
    out += "\": ";
}

// Ends with a comma, so another key must follow; the last key of an object goes through AppendKey
// and AppendJsonString instead.
void AppendField(std::string& out, const char* key, std::string_view value)
{
    AppendKey(out, key);
    AppendJsonString(out, value);
    out += ", ";
}

// "Why this answer": the rule that printed the description, or what is known of it.
std::string RuleObject(const MatchRule& rule)
{
    if (rule.origin == kRuleOriginBuiltIn)
        return "{\"origin\": \"built-in\"}";
    if (rule.origin != kRuleOriginDatabase)
        return "{\"origin\": \"unknown\"}";
    // A database read compiled keeps no file names: only then is the file null.
    std::string out = rule.sourceFile ? "{\"origin\": \"database\", \"file\": "
                                      : "{\"origin\": \"compiled\", \"file\": ";
    if (rule.sourceFile)
        AppendJsonString(out, rule.sourceFile);
    else
        out += "null";
    out += ", \"line\": " + std::to_string(rule.line) + ", \"strength\": ";
    // A strength of 0 is written as null, not as a number.
    out += rule.strength ? std::to_string(rule.strength) : "null";
    return out + "}";
}

} // namespace

std::string CJsonFormat::Begin()
{
    return lines_ ? std::string() : "[\n";
}

std::string CJsonFormat::Object(const CliRow& row) const
{
    std::string out = "{";
    AppendField(out, "path", row.path);
    // AppendJsonString replaces invalid bytes with U+FFFD, so the exact path would be lost; the
    // base64 form keeps its bytes.
    if (!text::IsValidUtf8(row.path))
        AppendField(out, "path_base64", Base64(row.path));
    AppendField(out, "name", row.name);
    AppendField(out, "kind", row.kind);
    AppendField(out, "description", row.description);
    AppendField(out, "mime", row.mime);
    AppendKey(out, "extensions");
    out += '[';
    const std::vector<std::string> extensions = SplitExtensions(row.extensions);
    for (size_t i = 0; i < extensions.size(); ++i) {
        if (i)
            out += ", ";
        AppendJsonString(out, extensions[i]);
    }
    out += "], ";
    AppendKey(out, "encoding");
    out += '{';
    AppendField(out, "mime", row.mimeEncoding);
    AppendField(out, "charset", row.charset);
    AppendKey(out, "line_endings");
    AppendJsonString(out, row.lineEndings);
    out += '}';
    if (row.hasRule)
        out += ", \"rule\": " + RuleObject(row.rule);
    if (allMatches_)
        out += ", \"match\": " + std::to_string(row.match) + ", \"matches\": " + std::to_string(row.matches);
    if (row.isPeResource) {
        out += ", ";
        AppendKey(out, "image");
        AppendJsonString(out, row.path);
    }
    if (!row.archive.empty()) {
        out += ", ";
        AppendKey(out, "archive");
        AppendJsonString(out, row.archive);
    }
    if (row.mismatch)
        out += ", \"mismatch\": true";
    out += '}';
    return out;
}

std::string CJsonFormat::Row(const CliRow& row)
{
    if (lines_)
        return Object(row) + (nul_ ? '\0' : '\n');
    // The separator goes before the row, since it is not yet known whether another follows: the
    // first row gets only its indent.
    std::string text = first_ ? "  " : ",\n  ";
    first_ = false;
    return text + Object(row);
}

std::string CJsonFormat::End()
{
    if (lines_)
        return {};
    // No rows give "[\n]\n", a valid empty array.
    return first_ ? "]\n" : "\n]\n";
}
