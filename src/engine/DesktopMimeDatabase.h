#pragma once
// The desktop's MIME database as shared-mime-info leaves it on disk: which MIME type a file
// name suggests (globs2), which names are aliases of which type (aliases), and which types are
// kinds of which others (subclasses). Read from the plain files of each data folder, the
// user's first; a folder without them adds nothing, so that a machine without the database
// simply knows no types by name.

#include <deque>
#include <functional>
#include <future>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CDesktopMimeDatabase {
public:
    // The "mime" folders under $XDG_DATA_HOME and $XDG_DATA_DIRS, read once for the process by
    // the first call; a call from another thread meanwhile waits for that one.
    static const CDesktopMimeDatabase& System();
    // Starts reading System() on a thread of its own, so that it is there when the first answer
    // asks for it; the future is ready when the reading is done (invalid when no thread could
    // start). The environment is read here, on the caller's thread: setenv on another thread
    // must not meet getenv on this one.
    static std::future<void> ReadSystemAhead();

    CDesktopMimeDatabase() = default;
    // Reads the files of each folder (the folders named "mime" themselves), the first first.
    explicit CDesktopMimeDatabase(const std::vector<std::string>& mimeFolders);
    // The tables point into the texts the object keeps: it moves, and is never copied.
    CDesktopMimeDatabase(CDesktopMimeDatabase&&) = default;
    CDesktopMimeDatabase& operator=(CDesktopMimeDatabase&&) = default;
    CDesktopMimeDatabase(const CDesktopMimeDatabase&) = delete;
    CDesktopMimeDatabase& operator=(const CDesktopMimeDatabase&) = delete;

    bool Empty() const { return suffixes_.empty() && names_.empty() && patterns_.empty(); }
    // The types that the file name's best glob gives (several when globs of the same weight and
    // length disagree), in their canonical names; none when no glob fits.
    std::vector<std::string> TypesForName(const std::string& fileName) const;
    // A glob that fits a file name: its type, canonical, and whether it is a pattern of another
    // form than a literal name or "*.ext" (such as "*.[1-9]" or "*.so.[0-9]*"), which fits names
    // by their shape rather than by what they say.
    struct NameGlob {
        std::string type;
        bool pattern = false;
    };
    // Every glob that fits the file name, whatever its weight: the types a name may stand for.
    // Each type once, as a literal or "*.ext" glob when one of those fits it.
    std::vector<NameGlob> GlobsForName(const std::string& fileName) const;
    // The canonical name of a type, lower case.
    std::string Canonical(const std::string& mimeType) const;
    // Whether type is ancestor or a kind of it, through the subclass files and the rule that
    // every text/* type is a kind of text/plain. Both are canonical names.
    bool IsA(const std::string& type, const std::string& ancestor) const;

private:
    struct Glob {
        int weight = 0;
        size_t length = 0;
        std::string_view type;
        std::string pattern;
        bool caseSensitive = false;
    };
    // Each takes a file's text and keeps it, lowered, for the tables to point into.
    void ReadGlobs(std::string text);
    void ReadAliases(std::string text);
    void ReadSubclasses(std::string text);
    void AddGlob(std::string_view line, std::string_view exactLine);
    // The canonical name of a name in lower case; a view of the alias table's text or of name.
    std::string_view CanonicalOfLower(std::string_view name) const;
    static void Consider(const Glob& glob, int& weight, size_t& length, std::vector<std::string>& types);
    // Calls visit with every glob that fits the file name, and whether it is one of patterns_.
    void ForEachGlob(const std::string& fileName, const std::function<void(const Glob&, bool pattern)>& visit) const;

    // The files' texts in lower case, in a deque, which never moves what it holds.
    std::deque<std::string> texts_;
    // "*.png" by its suffix ".png"; whole names; everything else, matched with fnmatch.
    std::unordered_multimap<std::string_view, Glob> suffixes_;
    std::unordered_multimap<std::string_view, Glob> names_;
    std::vector<Glob> patterns_;
    std::unordered_map<std::string_view, std::string_view> aliases_;
    std::unordered_multimap<std::string_view, std::string_view> parents_;
};
