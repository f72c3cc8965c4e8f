#include "engine/DesktopMimeDatabase.h"

#include <fnmatch.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    return parts;
}

// A suffix glob "*.ext" (or "*,v"): a star followed by text without wildcards.
bool IsSuffixGlob(const std::string& pattern)
{
    return pattern.size() > 1 && pattern[0] == '*' && pattern.find_first_of("*?[", 1) == std::string::npos;
}

bool IsLiteral(const std::string& pattern)
{
    return pattern.find_first_of("*?[") == std::string::npos;
}

// $XDG_DATA_HOME, then $XDG_DATA_DIRS, with the defaults of the base directory rules.
std::vector<std::string> DataFolders()
{
    std::vector<std::string> folders;
    const char* home = std::getenv("XDG_DATA_HOME");
    if (home && *home == '/')
        folders.push_back(home);
    else if (const char* user = std::getenv("HOME"); user && *user == '/')
        folders.push_back(std::string(user) + "/.local/share");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    for (const std::string& dir : Split(dirs && *dirs ? dirs : "/usr/local/share:/usr/share", ':'))
        if (!dir.empty() && dir[0] == '/')
            folders.push_back(dir);
    for (std::string& folder : folders)
        folder += "/mime";
    return folders;
}

} // namespace

const CDesktopMimeDatabase& CDesktopMimeDatabase::System()
{
    static const CDesktopMimeDatabase database(DataFolders());
    return database;
}

CDesktopMimeDatabase::CDesktopMimeDatabase(const std::vector<std::string>& mimeFolders)
{
    for (const std::string& folder : mimeFolders) {
        ReadAliases(folder + "/aliases");
        ReadSubclasses(folder + "/subclasses");
    }
    for (const std::string& folder : mimeFolders)
        ReadGlobs(folder + "/globs2");
}

void CDesktopMimeDatabase::ReadGlobs(const std::string& path)
{
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        // weight:type:glob[:flags[:...]]; a glob holds no colon.
        const std::vector<std::string> fields = Split(line, ':');
        if (fields.size() < 3 || fields[1].empty() || fields[2].empty())
            continue;
        Glob glob;
        glob.weight = std::atoi(fields[0].c_str());
        glob.type = Canonical(fields[1]);
        glob.caseSensitive = fields.size() > 3 && fields[3].find("cs") != std::string::npos;
        glob.pattern = glob.caseSensitive ? fields[2] : Lower(fields[2]);
        glob.length = glob.pattern.size();
        // Keyed in lower case; a case-sensitive glob is compared exactly when it is found.
        if (IsSuffixGlob(glob.pattern))
            suffixes_.emplace(Lower(glob.pattern.substr(1)), glob);
        else if (IsLiteral(glob.pattern))
            names_.emplace(Lower(glob.pattern), glob);
        else
            patterns_.push_back(glob);
    }
}

void CDesktopMimeDatabase::ReadAliases(const std::string& path)
{
    std::ifstream in(path);
    std::string alias, type;
    while (in >> alias >> type)
        aliases_.emplace(Lower(alias), Lower(type));
}

void CDesktopMimeDatabase::ReadSubclasses(const std::string& path)
{
    std::ifstream in(path);
    std::string type, parent;
    while (in >> type >> parent)
        parents_[Canonical(type)].push_back(Canonical(parent));
}

std::string CDesktopMimeDatabase::Canonical(const std::string& mimeType) const
{
    std::string type = Lower(mimeType);
    const auto it = aliases_.find(type);
    return it == aliases_.end() ? type : it->second;
}

void CDesktopMimeDatabase::Consider(const Glob& glob, int& weight, size_t& length, std::vector<std::string>& types)
{
    // The heaviest glob wins, and among those the longest, as the shared-mime-info rules say.
    if (glob.weight < weight || (glob.weight == weight && glob.length < length))
        return;
    if (glob.weight > weight || glob.length > length) {
        weight = glob.weight;
        length = glob.length;
        types.clear();
    }
    for (const std::string& known : types)
        if (known == glob.type)
            return;
    types.push_back(glob.type);
}

// A glob that must match in its case ("*.C" for C++) is more telling than one that matches in
// any case ("*.c"), so the case-sensitive ones are weighed first.
std::vector<std::string> CDesktopMimeDatabase::TypesForName(const std::string& fileName) const
{
    struct Best {
        std::vector<std::string> types;
        int weight = -1;
        size_t length = 0;
    } exact, folded;
    const auto consider = [&](const Glob& glob) {
        Best& best = glob.caseSensitive ? exact : folded;
        Consider(glob, best.weight, best.length, best.types);
    };
    const std::string lower = Lower(fileName);
    for (size_t at = 0; at < lower.size(); ++at) {
        if (lower[at] != '.' && lower[at] != ',' && lower[at] != '~' && lower[at] != '%')
            continue;
        const auto [first, last] = suffixes_.equal_range(lower.substr(at));
        for (auto it = first; it != last; ++it)
            if (!it->second.caseSensitive || fileName.compare(at, std::string::npos, it->second.pattern, 1) == 0)
                consider(it->second);
    }
    const auto [first, last] = names_.equal_range(lower);
    for (auto it = first; it != last; ++it)
        if (!it->second.caseSensitive || fileName == it->second.pattern)
            consider(it->second);
    for (const Glob& glob : patterns_)
        if (fnmatch(glob.pattern.c_str(), (glob.caseSensitive ? fileName : lower).c_str(), 0) == 0)
            consider(glob);
    return exact.types.empty() ? folded.types : exact.types;
}

bool CDesktopMimeDatabase::IsA(const std::string& type, const std::string& ancestor) const
{
    if (type == ancestor)
        return true;
    std::vector<std::string> pending{type};
    std::unordered_set<std::string> seen{type};
    while (!pending.empty()) {
        const std::string current = std::move(pending.back());
        pending.pop_back();
        std::vector<std::string> parents;
        if (const auto it = parents_.find(current); it != parents_.end())
            parents = it->second;
        if (current.rfind("text/", 0) == 0)
            parents.push_back("text/plain");
        for (const std::string& parent : parents) {
            if (parent == ancestor)
                return true;
            if (seen.insert(parent).second)
                pending.push_back(parent);
        }
    }
    return false;
}
