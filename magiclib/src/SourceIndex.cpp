#include "SourceIndex.h"

#include "SourceCheck.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <future>
#include <iterator>

namespace lm64 {
namespace {

enum class LineKind { Other, TopLevel, Continuation };

// Mirrors how libmagic's reader sorts lines: blank lines, comments and "!:" annotations are
// not entries; an entry line is a continuation when it starts with '>'.
LineKind Classify(std::string_view line)
{
    if (line.empty() || line[0] == '#' || line.substr(0, 2) == "!:")
        return LineKind::Other;
    return line[0] == '>' ? LineKind::Continuation : LineKind::TopLevel;
}

bool IsRegular(const std::string& path)
{
    struct stat st { };
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The file whole, in one read where it can be: line by line through a stream took more time than
// the rest of the index. No more than a source file may hold is read.
std::string ReadSource(const std::string& path)
{
    std::string bytes;
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    struct stat st { };
    bytes.resize(fstat(fd, &st) == 0 && st.st_size > 0
                     ? static_cast<size_t>(std::min<off_t>(st.st_size, kLargestSourceFile)) + 1
                     : 4096);
    size_t got = 0;
    for (ssize_t n; (n = read(fd, bytes.data() + got, bytes.size() - got)) > 0;) {
        got += static_cast<size_t>(n);
        if (got == bytes.size()) {
            if (bytes.size() > static_cast<size_t>(kLargestSourceFile))
                break;
            bytes.resize(bytes.size() * 2);
        }
    }
    close(fd);
    bytes.resize(got);
    return bytes;
}

} // namespace

SourceIndex::SourceIndex(const std::string& root)
{
    std::vector<std::string> files;
    if (DIR* dir = opendir(root.c_str())) {
        while (dirent* e = readdir(dir))
            if (IsRegular(root + "/" + e->d_name))
                files.emplace_back(e->d_name);
        closedir(dir);
        std::sort(files.begin(), files.end());
        names_ = files;
        ScanInParts(root);
    } else if (IsRegular(root)) {
        const size_t slash = root.rfind('/');
        names_.push_back(slash == std::string::npos ? root : root.substr(slash + 1));
        Scan(0, root, byLine_);
    }
}

// Debian's folder holds 338 files: a few runs of them are scanned at once, each into a table of
// its own, and the tables are joined in file order, the order in which blocks are handed out.
void SourceIndex::ScanInParts(const std::string& root)
{
    constexpr size_t kParts = 4;
    const size_t perPart = (names_.size() + kParts - 1) / kParts;
    std::vector<std::future<ByLine>> parts;
    for (size_t first = 0; first < names_.size(); first += perPart)
        parts.push_back(std::async(std::launch::async, [this, &root, first, perPart] {
            ByLine part;
            for (size_t f = first; f < std::min(first + perPart, names_.size()); ++f)
                Scan(f, root + "/" + names_[f], part);
            return part;
        }));
    for (auto& part : parts)
        for (auto& [line, candidates] : part.get()) {
            std::vector<Candidate>& here = byLine_[line];
            here.insert(here.end(), std::make_move_iterator(candidates.begin()),
                        std::make_move_iterator(candidates.end()));
        }
}

void SourceIndex::Scan(size_t file, const std::string& path, ByLine& byLine)
{
    const std::string bytes = ReadSource(path);
    const std::string_view all = bytes;
    Candidate* open = nullptr;
    size_t start = 0;
    for (unsigned number = 1; start < all.size(); ++number) {
        size_t end = all.find('\n', start);
        if (end == std::string_view::npos)
            end = all.size();
        const std::string_view line = all.substr(start, end - start);
        start = end + 1;
        switch (Classify(line)) {
        case LineKind::TopLevel: {
            std::vector<Candidate>& here = byLine[number];
            here.push_back(Candidate{file, 1, std::string(line)});
            open = &here.back();
            break;
        }
        case LineKind::Continuation:
            if (open) {
                ++open->entryLines;
                open->text += '\n';
                open->text += line;
            }
            break;
        case LineKind::Other: break;
        }
    }
}

const char* SourceIndex::Find(unsigned line, size_t entryLines, std::string_view description, unsigned kind)
{
    const unsigned bit = 1u << (kind & 31);
    auto it = byLine_.find(line);
    if (it == byLine_.end())
        return nullptr;
    // Descriptions with escapes are stored unescaped; their text before the first backslash
    // still stands in the source as written.
    const std::string_view plain = description.substr(0, description.find('\\'));
    auto fits = [&](const Candidate& c) {
        return !(c.taken & bit) && c.entryLines == entryLines && c.text.find(plain) != std::string::npos;
    };
    std::vector<Candidate>& all = it->second;
    auto pick = std::find_if(all.begin(), all.end(), fits);
    if (pick == all.end()) {
        // libmagic may count a block's lines differently (a line it could not parse); the
        // description alone then decides, when it points at a single file.
        auto holds = [&](const Candidate& c) { return !(c.taken & bit) && c.text.find(plain) != std::string::npos; };
        pick = std::find_if(all.begin(), all.end(), holds);
        if (pick == all.end() || std::find_if(pick + 1, all.end(), holds) != all.end())
            return nullptr;
    }
    pick->taken |= bit;
    return names_[pick->file].c_str();
}

const char* SourceIndex::FindUnique(unsigned line, size_t entryLines) const
{
    auto it = byLine_.find(line);
    if (it == byLine_.end())
        return nullptr;
    const Candidate* only = nullptr;
    for (const Candidate& c : it->second) {
        if (c.entryLines != entryLines)
            continue;
        if (only)
            return nullptr;
        only = &c;
    }
    return only ? names_[only->file].c_str() : nullptr;
}

} // namespace lm64
