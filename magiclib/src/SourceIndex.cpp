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
    struct stat st {};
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
            byLine_[number].push_back(Candidate{file, 1});
            open = &byLine_[number].back();
            break;
        case LineKind::Continuation:
            if (open)
                ++open->entryLines;
            break;
        case LineKind::Other:
            break;
        }
    }
}

const char* SourceIndex::Find(unsigned line, size_t entryLines)
{
    auto it = byLine_.find(line);
    if (it == byLine_.end())
        return nullptr;
    std::vector<Candidate>& all = it->second;
    auto fits = [&](const Candidate& c) { return !c.taken && c.entryLines == entryLines; };
    Candidate* pick = nullptr;
    if (all.size() == 1 && !all[0].taken)
        pick = &all[0]; // the only file with an entry on that line
    else if (auto f = std::find_if(all.begin(), all.end(), fits); f != all.end())
        pick = &*f;
    if (!pick)
        return nullptr;
    pick->taken = true;
    return names_[pick->file].c_str();
}

} // namespace lm64
