#include "SourceIndex.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace lm64 {
namespace {

enum class LineKind { Other, TopLevel, Continuation };

// Mirrors how libmagic's reader sorts lines: blank lines, comments and "!:" annotations are
// not entries; an entry line is a continuation when it starts with '>'.
LineKind Classify(const std::string& line)
{
    if (line.empty() || line[0] == '#' || line.compare(0, 2, "!:") == 0)
        return LineKind::Other;
    return line[0] == '>' ? LineKind::Continuation : LineKind::TopLevel;
}

bool IsRegular(const std::string& path)
{
    struct stat st { };
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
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
        for (const std::string& f : files) {
            names_.push_back(f);
            Scan(names_.size() - 1, root + "/" + f);
        }
    } else if (IsRegular(root)) {
        const size_t slash = root.rfind('/');
        names_.push_back(slash == std::string::npos ? root : root.substr(slash + 1));
        Scan(0, root);
    }
}

void SourceIndex::Scan(size_t file, const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string line;
    Candidate* open = nullptr;
    for (unsigned number = 1; std::getline(in, line); ++number) {
        switch (Classify(line)) {
        case LineKind::TopLevel:
            byLine_[number].push_back(Candidate{file, 1, line});
            open = &byLine_[number].back();
            break;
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
