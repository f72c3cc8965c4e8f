#include "engine/DesktopMimeDatabase.h"

#include <fnmatch.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace {

// ASCII letters to lower case, eight bytes at a time: each byte's top bit, set by two sums that
// cannot carry into the next byte, tells whether it lies from 'A' to 'Z'; bytes from 0x80 on
// are left as they are.
uint64_t LowerEight(uint64_t bytes)
{
    constexpr uint64_t kOnes = 0x0101010101010101;
    const uint64_t low = bytes & (0x7f * kOnes);
    const uint64_t fromA = low + (0x80 - 'A') * kOnes;
    const uint64_t pastZ = low + (0x7f - 'Z') * kOnes;
    const uint64_t upper = fromA & ~pastZ & ~bytes & (0x80 * kOnes);
    return bytes | (upper >> 2);
}

std::string Lower(std::string text)
{
    size_t at = 0;
    for (uint64_t block; at + 8 <= text.size(); at += 8) {
        std::memcpy(&block, text.data() + at, 8);
        block = LowerEight(block);
        std::memcpy(text.data() + at, &block, 8);
    }
    for (; at < text.size(); ++at)
        if (text[at] >= 'A' && text[at] <= 'Z')
            text[at] = static_cast<char>(text[at] - 'A' + 'a');
    return text;
}

// A weight as atoi reads it. Weights are a few digits, read here without strtol's set-up.
int ReadWeight(std::string_view field)
{
    if (field.empty() || field.size() > 9 || field.find_first_not_of("0123456789") != std::string_view::npos)
        return std::atoi(std::string(field).c_str());
    int weight = 0;
    for (const char digit : field)
        weight = weight * 10 + (digit - '0');
    return weight;
}

// The text up to the next separator, or to the end, taken off the front of text.
std::string_view TakeUntil(std::string_view& text, char separator)
{
    const size_t end = text.find(separator);
    const std::string_view part = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    return part;
}

// The text from at up to the first of the separators, or to end; at is left on that separator.
// The text ends in a NUL, as a std::string does, so that strcspn can run over it; a NUL before
// the end is text like any other.
std::string_view TakeUntilAny(const char*& at, const char* end, const char* separators)
{
    const char* start = at;
    at += std::strcspn(at, separators);
    while (at < end && *at == '\0')
        at += 1 + std::strcspn(at + 1, separators);
    return {start, static_cast<size_t>(at - start)};
}

// What a stream's >> skips in the "C" locale.
constexpr const char* kBlanks = " \t\n\v\f\r";

// The next word from at, split at white space wherever it is, line ends included, as >> splits
// them; empty at the end.
std::string_view TakeWord(const char*& at, const char* end)
{
    at += std::strspn(at, kBlanks);
    return TakeUntilAny(at, end, kBlanks);
}

// The whole file in one string; empty when it cannot be read. The files are a few dozen KiB, so
// one read beats a stream's line by line.
std::string ReadWholeFile(const std::string& path)
{
    std::string text;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return text;
    char block[1 << 16];
    for (size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;)
        text.append(block, got);
    std::fclose(file);
    return text;
}

// A plain loop: find_first_of would call memchr for every character.
bool HasWildcard(std::string_view pattern)
{
    for (const char c : pattern)
        if (c == '*' || c == '?' || c == '[')
            return true;
    return false;
}

// A suffix glob "*.ext" (or "*,v"): a star followed by text without wildcards.
bool IsSuffixGlob(std::string_view pattern)
{
    return pattern.size() > 1 && pattern[0] == '*' && !HasWildcard(pattern.substr(1));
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
    for (std::string_view rest = dirs && *dirs ? dirs : "/usr/local/share:/usr/share"; !rest.empty();)
        if (const std::string_view dir = TakeUntil(rest, ':'); !dir.empty() && dir[0] == '/')
            folders.emplace_back(dir);
    for (std::string& folder : folders)
        folder += "/mime";
    return folders;
}

// The system's database, read from folders (the environment's when null) by the first call.
const CDesktopMimeDatabase& SystemDatabase(const std::vector<std::string>* folders)
{
    static const CDesktopMimeDatabase database(folders ? *folders : DataFolders());
    return database;
}

// The files' lines are rarely shorter, so that a table reserved for as many entries as a file
// has bytes / kShortestLine takes all of the file's without growing.
constexpr size_t kShortestLine = 16;

} // namespace

const CDesktopMimeDatabase& CDesktopMimeDatabase::System()
{
    return SystemDatabase(nullptr);
}

std::future<void> CDesktopMimeDatabase::ReadSystemAhead()
{
    try {
        return std::async(std::launch::async, [folders = DataFolders()] { SystemDatabase(&folders); });
    } catch (const std::system_error&) { // no thread: the first answer reads it
        return {};
    }
}

CDesktopMimeDatabase::CDesktopMimeDatabase(const std::vector<std::string>& mimeFolders)
{
    // Every alias first: a subclass or glob line may name a type by an alias that another
    // folder's file defines.
    for (const std::string& folder : mimeFolders)
        ReadAliases(ReadWholeFile(folder + "/aliases"));
    for (const std::string& folder : mimeFolders)
        ReadSubclasses(ReadWholeFile(folder + "/subclasses"));
    for (const std::string& folder : mimeFolders)
        ReadGlobs(ReadWholeFile(folder + "/globs2"));
}

void CDesktopMimeDatabase::ReadGlobs(std::string text)
{
    if (text.empty())
        return;
    // Types and keys are kept in lower case, a case-sensitive pattern as written: the same bytes
    // at the same offsets of the text and of its lowered copy.
    const std::string& lower = texts_.emplace_back(Lower(text));
    // Nearly every glob is a suffix.
    suffixes_.reserve(suffixes_.size() + lower.size() / kShortestLine);
    for (std::string_view rest = lower; !rest.empty();) {
        const size_t offset = static_cast<size_t>(rest.data() - lower.data());
        const std::string_view line = TakeUntil(rest, '\n');
        if (!line.empty() && line[0] != '#')
            AddGlob(line, std::string_view(text).substr(offset, line.size()));
    }
}

// weight:type:glob[:flags[:...]]; a glob holds no colon. The line is in lower case, for the
// type and the keys; exactLine is the line as written, for the flags and a case-sensitive
// pattern.
void CDesktopMimeDatabase::AddGlob(std::string_view line, std::string_view exactLine)
{
    const auto exact = [&](std::string_view field) {
        return exactLine.substr(static_cast<size_t>(field.data() - line.data()), field.size());
    };
    std::string_view rest = line;
    const std::string_view weight = TakeUntil(rest, ':');
    const std::string_view type = TakeUntil(rest, ':');
    const std::string_view pattern = TakeUntil(rest, ':');
    if (type.empty() || pattern.empty())
        return;
    Glob glob;
    glob.weight = ReadWeight(weight);
    glob.type = CanonicalOfLower(type);
    glob.caseSensitive = exact(TakeUntil(rest, ':')).find("cs") != std::string_view::npos;
    glob.pattern = glob.caseSensitive ? exact(pattern) : pattern;
    glob.length = pattern.size();
    // Keyed in lower case; a case-sensitive glob is compared exactly when it is found.
    if (IsSuffixGlob(pattern))
        suffixes_.emplace(pattern.substr(1), std::move(glob));
    else if (!HasWildcard(pattern))
        names_.emplace(pattern, std::move(glob));
    else
        patterns_.push_back(std::move(glob));
}

// Pairs of words, as a stream's >> reads them: the line ends only separate words like spaces.
void CDesktopMimeDatabase::ReadAliases(std::string text)
{
    if (text.empty())
        return;
    const std::string& lower = texts_.emplace_back(Lower(std::move(text)));
    aliases_.reserve(aliases_.size() + lower.size() / kShortestLine);
    const char* at = lower.c_str();
    const char* end = at + lower.size();
    for (std::string_view alias, type; !(alias = TakeWord(at, end)).empty() && !(type = TakeWord(at, end)).empty();)
        aliases_.emplace(alias, type);
}

void CDesktopMimeDatabase::ReadSubclasses(std::string text)
{
    if (text.empty())
        return;
    const std::string& lower = texts_.emplace_back(Lower(std::move(text)));
    parents_.reserve(parents_.size() + lower.size() / kShortestLine);
    const char* at = lower.c_str();
    const char* end = at + lower.size();
    for (std::string_view type, parent; !(type = TakeWord(at, end)).empty() && !(parent = TakeWord(at, end)).empty();)
        parents_.emplace(CanonicalOfLower(type), CanonicalOfLower(parent));
}

std::string CDesktopMimeDatabase::Canonical(const std::string& mimeType) const
{
    return std::string(CanonicalOfLower(Lower(mimeType)));
}

std::string_view CDesktopMimeDatabase::CanonicalOfLower(std::string_view name) const
{
    const auto it = aliases_.find(name);
    return it == aliases_.end() ? name : it->second;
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
    types.emplace_back(glob.type);
}

void CDesktopMimeDatabase::ForEachGlob(const std::string& fileName,
                                       const std::function<void(const Glob&, bool pattern)>& visit) const
{
    const std::string lower = Lower(fileName);
    for (size_t at = 0; at < lower.size(); ++at) {
        if (lower[at] != '.' && lower[at] != ',' && lower[at] != '~' && lower[at] != '%')
            continue;
        const auto [first, last] = suffixes_.equal_range(std::string_view(lower).substr(at));
        for (auto it = first; it != last; ++it)
            if (!it->second.caseSensitive || fileName.compare(at, std::string::npos, it->second.pattern, 1) == 0)
                visit(it->second, false);
    }
    const auto [first, last] = names_.equal_range(lower);
    for (auto it = first; it != last; ++it)
        if (!it->second.caseSensitive || fileName == it->second.pattern)
            visit(it->second, false);
    for (const Glob& glob : patterns_)
        if (fnmatch(glob.pattern.c_str(), (glob.caseSensitive ? fileName : lower).c_str(), 0) == 0)
            visit(glob, true);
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
    ForEachGlob(fileName, [&](const Glob& glob, bool) {
        Best& best = glob.caseSensitive ? exact : folded;
        Consider(glob, best.weight, best.length, best.types);
    });
    return exact.types.empty() ? folded.types : exact.types;
}

std::vector<CDesktopMimeDatabase::NameGlob> CDesktopMimeDatabase::GlobsForName(const std::string& fileName) const
{
    std::vector<NameGlob> globs;
    ForEachGlob(fileName, [&](const Glob& glob, bool pattern) {
        const auto known = std::find_if(globs.begin(), globs.end(),
                                        [&](const NameGlob& g) { return g.type == glob.type; });
        if (known == globs.end())
            globs.push_back({std::string(glob.type), pattern});
        else
            known->pattern = known->pattern && pattern;
    });
    return globs;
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
        const auto [first, last] = parents_.equal_range(current);
        for (auto it = first; it != last; ++it)
            parents.emplace_back(it->second);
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
