#pragma once
// Compiled forms of source databases, kept between runs in the user's cache folder, so that a
// folder of sources (the program's default database among them) is compiled once instead of at
// every start: compiling Debian's 338 source files takes three times as long as the rest of a
// start.
//
// An entry is found by its key: the sources' fingerprint (each file's device, inode, size,
// modification and change times) and libmagic's version. The key is stored beside the compiled
// file and compared in full, so that a clash of names can only cost a compile. Only a folder
// and files of the user's own, that nobody else may write, are trusted; anything else is
// passed over and the sources are compiled as before.

#include <string>

namespace lm64 {

class CompiledCache {
public:
    // The most entries kept; the least recently used go first. A folder of sources has two: its
    // compile and the joined compile that names the file of each entry.
    static constexpr size_t kEntries = 16;

    // "$XDG_CACHE_HOME/vemorin/compiled-magic", else "$HOME/.cache/…"; without either (or with
    // a relative one) the cache is off and every call does nothing.
    static CompiledCache ForUser();

    // The cached compiled file for key, or "" when none can be trusted.
    std::string Find(const std::string& key) const;
    // Keeps a copy of the compiled file under key. A failure only costs a later run a compile.
    void Store(const std::string& key, const std::string& compiled) const;

private:
    explicit CompiledCache(std::string folder) : folder_(std::move(folder)) { }
    bool MakeFolder() const;
    void Prune() const;

    std::string folder_; // "" when off
};

} // namespace lm64
