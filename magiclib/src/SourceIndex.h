#pragma once
// Which source file an entry of a database compiled from a folder came from. A compiled
// database keeps each entry's line but not its file, so the entry is matched against the
// top-level lines of the source files: same line number and same number of entry lines.

#include <map>
#include <string>
#include <vector>

namespace lm64 {

class SourceIndex {
public:
    // root: a folder of magic sources (its regular files, as libmagic reads them) or one file.
    explicit SourceIndex(const std::string& root);

    // The name of the file holding the entry, or null when no file, or more than one
    // indistinguishable file not yet handed out, fits.
    const char* Find(unsigned line, size_t entryLines);

private:
    struct Candidate {
        size_t file;
        size_t entryLines;
        bool taken = false;
    };
    void Scan(size_t file, const std::string& path);

    std::vector<std::string> names_;
    std::map<unsigned, std::vector<Candidate>> byLine_;
};

} // namespace lm64
