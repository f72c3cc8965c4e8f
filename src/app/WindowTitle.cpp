/*
 * Builds the window title from the listed paths: the program name, the first path, and the number
 * of further ones.
 */
#include "app/WindowTitle.h"

#include "support/TerminalText.h"

std::string WindowTitleFor(const std::vector<std::string>& paths)
{
    if (paths.empty() || paths.front().empty())
        return kProgramTitle;
    std::string shown = paths.front();
    // The size test keeps the root folder "/" from becoming empty.
    while (shown.size() > 1 && shown.back() == '/')
        shown.pop_back();
    std::string title = std::string(kProgramTitle) + " \xE2\x80\x94 " + TerminalSafe(shown); // an em dash
    if (paths.size() > 1)
        title += " (+" + std::to_string(paths.size() - 1) + ")";
    return title;
}
