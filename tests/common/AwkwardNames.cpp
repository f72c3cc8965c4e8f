/*
 * Keeps one table of difficult file names, built on the first call and shared by later ones, and
 * writes a file for each entry. The paths come back in the table's order, so path i belongs to
 * name i.
 */
#include "common/AwkwardNames.h"

#include "common/TempFolder.h"

#include <limits.h>

#include <ostream>

void PrintTo(const AwkwardName& name, std::ostream* out)
{
    *out << name.what;
}

const std::vector<AwkwardName>& AwkwardNames()
{
    // Some literals are split because a hex escape takes every hex digit that follows: unsplit,
    // "\x9F" would swallow the "e" behind it. Longest comes to exactly NAME_MAX bytes, NAME_MAX -
    // 4 letters and the 4 of ".txt".
    static const std::vector<AwkwardName> names = {
        {"NotUtf8", "caf\xE9 \xFF\xFE.bin"},
        {"Utf8", "Gr\xC3\xBC\xC3\x9F"
                 "e \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80.txt"},
        {"LineBreak", "two\nlines.txt"},
        {"ControlCharacters", "tab\there\rbell\x07.txt"},
        // A colour, a window title ended by BEL, and the 8-bit CSI: commands to a terminal.
        {"TerminalCommands", "\x1b[31mred\x1b]0;title\x07\xc2\x9b"
                             "2J.txt"},
        {"Quotes", "it's a \"quoted\" name.txt"},
        {"ShellCharacters", "$HOME;$(true)`id`&|<x>*?[a].txt"},
        {"Backslash", "back\\slash.txt"},
        {"Percent", "100%25 %s%n.txt"},
        {"LeadingDash", "--help"},
        {"Blanks", "  blanks at both ends  "},
        {"Dots", "..."},
        {"Longest", std::string(NAME_MAX - 4, 'n') + ".txt"},
    };
    return names;
}

std::vector<std::string> WriteAwkwardFiles(const CTempFolder& folder, std::string_view bytes, const std::string& below)
{
    const std::string prefix = below.empty() ? "" : below + "/";
    std::vector<std::string> paths;
    for (const AwkwardName& awkward : AwkwardNames())
        paths.push_back(folder.Write(prefix + awkward.name, bytes));
    return paths;
}
