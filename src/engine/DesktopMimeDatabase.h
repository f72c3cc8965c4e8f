#pragma once
// The desktop's MIME database as shared-mime-info leaves it on disk: which MIME type a file
// name suggests (globs2), which names are aliases of which type (aliases), and which types are
// kinds of which others (subclasses). Read from the plain files of each data folder, the
// user's first; a folder without them adds nothing, so that a machine without the database
// simply knows no types by name.

#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CDesktopMimeDatabase {
public:
    // The "mime" folders under $XDG_DATA_HOME and $XDG_DATA_DIRS, read once for the process.
    static const CDesktopMimeDatabase& System();

    CDesktopMimeDatabase() = default;
    // Reads the files of each folder (the folders named "mime" themselves), the first first.
    explicit CDesktopMimeDatabase(const std::vector<std::string>& mimeFolders);

    bool Empty() const { return suffixes_.empty() && names_.empty() && patterns_.empty(); }
    // The types that the file name's best glob gives (several when globs of the same weight and
    // length disagree), in their canonical names; none when no glob fits.
    std::vector<std::string> TypesForName(const std::string& fileName) const;
    // The canonical name of a type, lower case.
    std::string Canonical(const std::string& mimeType) const;
    // Whether type is ancestor or a kind of it, through the subclass files and the rule that
    // every text/* type is a kind of text/plain. Both are canonical names.
    bool IsA(const std::string& type, const std::string& ancestor) const;

private:
    struct Glob {
        int weight = 0;
        size_t length = 0;
        std::string type;
        std::string pattern;
        bool caseSensitive = false;
    };
    void ReadGlobs(const std::string& path);
    void ReadAliases(const std::string& path);
    void ReadSubclasses(const std::string& path);
    static void Consider(const Glob& glob, int& weight, size_t& length, std::vector<std::string>& types);

    // "*.png" by its suffix ".png"; whole names; everything else, matched with fnmatch.
    std::unordered_multimap<std::string, Glob> suffixes_;
    std::unordered_multimap<std::string, Glob> names_;
    std::vector<Glob> patterns_;
    std::unordered_map<std::string, std::string> aliases_;
    std::unordered_map<std::string, std::vector<std::string>> parents_;
};
