#pragma once
// Which source file an entry of a database compiled from a folder came from. A compiled
// database keeps each entry's line but not its file, so the entry is matched against the
// top-level lines of the source files: same line number and same number of entry lines.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace lm64 {

class SourceIndex {
public:
    // root: a folder of magic sources (its regular files, as libmagic reads them) or one file.
    explicit SourceIndex(const std::string& root);

    // The name of the file holding the entry: a file with a top-level entry on that line, whose
    // block has as many entry lines and holds the entry's description. Null when none fits.
    // Identical blocks in several files are handed out one file each, per listing kind (an
    // entry for both binary and text data is listed under both).
    const char* Find(unsigned line, size_t entryLines, std::string_view description, unsigned kind);
    // The file of the only block on that line with that many entry lines; null when none or
    // several fit. Named blocks (those reached through "use") are found this way.
    const char* FindUnique(unsigned line, size_t entryLines) const;

private:
    struct Candidate {
        size_t file;
        size_t entryLines;
        std::string text; // the block's lines, to look for the entry's description in
        unsigned taken = 0; // bit per listing kind
    };
    using ByLine = std::map<unsigned, std::vector<Candidate>>;
    static void Scan(size_t file, const std::string& path, ByLine& byLine);
    void ScanInParts(const std::string& root);

    std::vector<std::string> names_;
    ByLine byLine_;
};

} // namespace lm64
