/*
 * Runs a chain of tests, each of which can clear the name, and marks it only when none does. A
 * missing extension, an uninformative type and libmagic's list are tried before types are compared
 * through the desktop database. The first test also protects the list lookup, which splits the
 * name assuming it has an extension.
 */
#include "engine/ExtensionMismatch.h"

#include "engine/DesktopMimeDatabase.h"

#include <algorithm>
#include <vector>

namespace {

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

std::vector<std::string> ExtensionList(const std::string& extensions)
{
    std::vector<std::string> list;
    size_t start = 0;
    while (start <= extensions.size()) {
        const size_t end = std::min(extensions.find('/', start), extensions.size());
        std::string item = Lower(extensions.substr(start, end - start));
        if (!item.empty() && item != "???")
            list.push_back(std::move(item));
        start = end + 1;
    }
    return list;
}

// The content's type says nothing about what it is.
bool IsUnknownType(const std::string& type)
{
    return type.empty() || type == "application/octet-stream" || type == "application/x-empty" ||
           type.rfind("inode/", 0) == 0;
}

// "archive.tar.gz" also offers "tar.gz", which some lists name as one extension.
bool NameInList(const std::string& fileName, const std::vector<std::string>& list)
{
    const std::string name = Lower(fileName);
    const std::string last = NameExtension(fileName);
    // Searches back from just before the last dot: in "a.tar.gz" it starts at index 4 and finds
    // the dot at 1, giving "tar.gz". Without an extension the subtraction could wrap.
    const size_t dot = name.rfind('.', name.size() - last.size() - 2);
    const std::string lastTwo = dot != std::string::npos && dot > 0 ? name.substr(dot + 1) : std::string();
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& e) { return e == last || (!lastTwo.empty() && e == lastTwo); });
}

} // namespace

std::string NameExtension(const std::string& fileName)
{
    const size_t dot = fileName.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 >= fileName.size())
        return {};
    return Lower(fileName.substr(dot + 1));
}

bool IsExtensionMismatch(const MismatchInput& input, const CDesktopMimeDatabase& database)
{
    if (NameExtension(input.fileName).empty())
        return false;
    // IsA compares exact strings, so aliases and letter case are resolved first.
    const std::string content = database.Canonical(input.mimeType);
    if (IsUnknownType(content))
        return false;
    const std::vector<std::string> extensions = ExtensionList(input.extensions);
    if (NameInList(input.fileName, extensions))
        return false;
    const bool contentIsText = database.IsA(content, "text/plain");
    const std::vector<std::string> nameTypes = database.TypesForName(input.fileName);
    for (const std::string& type : nameTypes) {
        // Either direction fits: a .docx reported as application/zip passes if the database makes
        // its type a kind of zip.
        if (database.IsA(type, content) || database.IsA(content, type))
            return false;
        if (contentIsText && database.IsA(type, "text/plain"))
            return false;
    }
    // Without libmagic's list, only a name that the desktop knows as something else is marked.
    return !extensions.empty() || !nameTypes.empty();
}
