/*
 * Picks an export format by matching what follows the last dot of a path against four known
 * extensions, with plain text as the answer for everything else.
 */
#include "results/ExportFormat.h"

#include <algorithm>

namespace {

// ASCII only: under some locales the letter I does not lower to i.
bool SameLetters(std::string_view text, std::string_view lower)
{
    return std::equal(text.begin(), text.end(), lower.begin(), lower.end(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
}

} // namespace

ExportFormat ExportFormatFromPath(std::string_view path)
{
    // The dot is searched in the whole path, folders included: "out.csv/list" gives "csv/list",
    // which matches nothing and ends as text.
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos)
        return ExportFormat::Text;
    const std::string_view extension = path.substr(dot + 1);
    if (SameLetters(extension, "rtf"))
        return ExportFormat::Rtf;
    if (SameLetters(extension, "csv"))
        return ExportFormat::Csv;
    if (SameLetters(extension, "xml"))
        return ExportFormat::Xml;
    if (SameLetters(extension, "html"))
        return ExportFormat::Html;
    return ExportFormat::Text;
}
