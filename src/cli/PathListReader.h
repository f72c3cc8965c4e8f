#pragma once
// The list of paths of "-T": one per line, or NUL-terminated with "-0" (find -print0), read
// entry by entry as they come, so that a list from a pipe is analysed while it is written.
// A line list that holds a NUL byte is refused: it was made with -print0, and reading it by
// lines would take the whole list for one path.

#include <cstdio>
#include <string>

class CPathListReader {
public:
    // An entry longer than this is no path (a binary file given as a list, by mistake).
    static constexpr size_t kMaxEntryBytes = 1 << 20;

    explicit CPathListReader(bool nulSeparated) : separator_(nulSeparated ? '\0' : '\n') { }
    ~CPathListReader();
    CPathListReader(const CPathListReader&) = delete;
    CPathListReader& operator=(const CPathListReader&) = delete;

    // "-" is standard input. 0 or the system's error code.
    int Open(const std::string& name);
    // The next entry, empty ones skipped; false at the end of the list or at a problem.
    bool Next(std::string& path);
    // Why the list was not read to its end, naming it; empty when it was.
    const std::string& Problem() const { return problem_; }

private:
    bool Fail(const std::string& why);

    const char separator_;
    std::string name_;
    std::FILE* file_ = nullptr;
    std::string problem_;
};
