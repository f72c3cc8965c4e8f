/*
 * Turns the whole list into one string, as JSON objects or as tab-separated lines under a header,
 * and leaves the writing to the caller. The column number ties it together: kKeys names the
 * columns in the order GetItemText numbers them, so the two must change together. The record end
 * chosen by the options applies to jsonl and tab-separated output; the JSON array keeps its line
 * breaks.
 */
#include "cli/DatabaseListing.h"

#include "cli/CliRow.h"
#include "cli/JsonText.h"
#include "support/TerminalText.h"

namespace {

const char* const kKeys[kRowTextCount] = {"strength", "description", "mime", "extensions", "type", "source"};

std::string JsonEntry(const CResultList& list, int row)
{
    // The leading "0" makes an empty cell parse as 0, where stoull would throw; "70" becomes
    // "070", still decimal 70.
    std::string out = "{\"strength\": " + std::to_string(std::stoull("0" + list.GetItemText(row, kColumnStrength)));
    for (int column = 1; column < kRowTextCount; ++column) {
        out += ", \"";
        out += kKeys[column];
        out += "\": ";
        const std::string value = list.GetItemText(row, column);
        // Column 3, the extensions, becomes an array instead of one string.
        if (column != 3) {
            AppendJsonString(out, value);
            continue;
        }
        out += '[';
        const std::vector<std::string> extensions = SplitExtensions(value);
        for (size_t i = 0; i < extensions.size(); ++i) {
            out += i ? ", " : "";
            AppendJsonString(out, extensions[i]);
        }
        out += ']';
    }
    return out + "}";
}

std::string TsvEntry(const CResultList& list, int row)
{
    std::string out;
    for (int column = 0; column < kRowTextCount; ++column) {
        out += column ? "\t" : "";
        out += TerminalSafe(list.GetItemText(row, column));
    }
    return out;
}

} // namespace

std::string FormatDatabaseListing(const CResultList& list, const CliOptions& options)
{
    const int rows = list.GetItemCount();
    const char end = options.nulSeparated ? '\0' : '\n';
    std::string out;
    if (options.format == OutputFormat::Json || options.format == OutputFormat::Jsonl) {
        const bool lines = options.format == OutputFormat::Jsonl;
        out = lines ? "" : "[\n";
        for (int row = 0; row < rows; ++row)
            out += lines ? JsonEntry(list, row) + end : (row ? ",\n  " : "  ") + JsonEntry(list, row);
        // Without rows the array is "[\n]\n"; otherwise the last object's line is ended first.
        return out + (lines ? "" : rows ? "\n]\n" : "]\n");
    }
    for (int column = 0; column < kRowTextCount; ++column)
        out += std::string(column ? "\t" : "") + kKeys[column];
    out += end;
    for (int row = 0; row < rows; ++row)
        out += TsvEntry(list, row) + end;
    return out;
}
