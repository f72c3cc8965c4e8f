/*
 * Tells which source file and line each entry of a compiled image came from. The constructor joins
 * the files under root into one text, notes how many lines precede each, and has libmagic compile
 * that text unless the cache already holds the result. Attach then compares this joined image with
 * the database's own, entry by entry, and turns joined line numbers into a file and a line within
 * it. FileOf and LineOf only read the tables Attach fills, so it has to succeed first.
 */
#include "SourceIndex.h"

#include "CompiledCache.h"
#include "Diagnostics.h"
#include "RealMagic.h"
#include "SourceCheck.h"
#include "Sources.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace lm64 {
namespace {

// The fields of an entry record before and after its line.
constexpr size_t kLineAt = 20, kLineEnd = 24;

// stat follows links, so a link to a regular file counts; a name that cannot be looked at does
// not.
bool IsRegular(const std::string& path)
{
    struct stat st { };
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The file whole, in one read where it can be. No more than a source file may hold is read.
std::string ReadSource(const std::string& path)
{
    std::string bytes;
    // The name was checked separately and may lead to a FIFO by now: O_NONBLOCK keeps the open
    // from waiting for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    struct stat st { };
    // One byte more than the size leaves room for the read that reports the end: 100 bytes go into
    // a buffer of 101, which never fills and so is not doubled.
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

// The cache keeps the joined compile beside the database's own, under a key of its own.
std::string JoinedKey(const std::string& root, bool& settled)
{
    return "lib_magic64 joined sources 1\n" + CompiledCacheKey(SourcePath(root), settled);
}

} // namespace

SourceIndex::SourceIndex(const std::string& root)
{
    const Joined joined = Join(root);
    // Without names nothing is compiled, joined_ stays empty and Attach returns false.
    if (names_.empty())
        return;
    starts_ = joined.starts;
    joined_ = Compile(root, joined);
}

// The files in the order libmagic reads them: a folder's regular files by name, names starting
// with a dot left out. Each ends with a line feed, so that no line runs into the next file's.
SourceIndex::Joined SourceIndex::Join(const std::string& root)
{
    std::vector<std::string> paths;
    if (DIR* dir = opendir(root.c_str())) {
        while (dirent* e = readdir(dir))
            if (e->d_name[0] != '.' && IsRegular(root + "/" + e->d_name))
                names_.emplace_back(e->d_name);
        closedir(dir);
        // readdir promises no order, and Attach matches entries by index.
        std::sort(names_.begin(), names_.end());
        for (const std::string& name : names_)
            paths.push_back(root + "/" + name);
    } else if (IsRegular(root)) {
        const size_t slash = root.rfind('/');
        names_.push_back(slash == std::string::npos ? root : root.substr(slash + 1));
        paths.push_back(root);
    }
    Joined joined;
    uint32_t lines = 0;
    for (const std::string& path : paths) {
        const std::string bytes = ReadSource(path);
        const bool ended = bytes.empty() || bytes.back() == '\n';
        // "a\nb" holds one line feed but counts as two lines; an empty file counts as none.
        const auto count = static_cast<uint32_t>(std::count(bytes.begin(), bytes.end(), '\n') + !ended);
        joined.starts.push_back(lines);
        joined.text += bytes;
        if (!ended)
            joined.text += '\n';
        lines += count;
        lineCounts_.push_back(count);
        ended_.push_back(ended);
    }
    return joined;
}

std::optional<CompiledImage> SourceIndex::Compile(const std::string& root, const Joined& joined) const
{
    const CompiledCache cache = CompiledCache::ForUser();
    bool settled = false;
    const std::string key = JoinedKey(root, settled);
    std::string error;
    if (const std::string cached = cache.Find(key); !cached.empty())
        if (auto image = ReadCompiledImage(cached, error))
            return image;
    TemporaryFolder scratch;
    if (scratch.Path().empty())
        return std::nullopt;
    const std::string file = scratch.Path() + "/sources";
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::nullopt;
    size_t written = 0;
    // write may take only part of the text; a failure ends the loop, and the length check below
    // then keeps a cut text from being compiled.
    for (ssize_t n; written < joined.text.size() &&
                    (n = write(fd, joined.text.data() + written, joined.text.size() - written)) > 0;)
        written += static_cast<size_t>(n);
    close(fd);
    if (written != joined.text.size())
        return std::nullopt;
    const RealMagic& m = *Real();
    void* cookie = m.open(0);
    if (!cookie)
        return std::nullopt;
    std::string diagnostics;
    const int rc = CompileWithin(cookie, scratch.Path(), "sources", diagnostics);
    m.close(cookie);
    if (rc != 0)
        return std::nullopt;
    auto image = ReadCompiledImage(file + ".mgc", error);
    if (image && settled)
        cache.Store(key, file + ".mgc");
    return image;
}

bool SourceIndex::Attach(const CompiledImage& image)
{
    fileOf_.clear();
    // The joined image serves one call only. Moving from an optional leaves it engaged, hence the
    // reset.
    const std::optional<CompiledImage> joined = std::move(joined_);
    joined_.reset();
    if (!joined || joined->Count() != image.Count() || joined->SetSize(0) != image.SetSize(0))
        return false;
    // Filled locally and moved into the members only once every entry has matched, so a mismatch
    // halfway leaves no partial table.
    std::vector<uint32_t> files(image.Count()), lines(image.Count());
    for (size_t i = 0; i < image.Count(); ++i) {
        const uint8_t* mine = image.Entry(i).record;
        const uint8_t* theirs = joined->Entry(i).record;
        // The line field is left out, as joined numbers run on across files.
        if (std::memcmp(mine, theirs, kLineAt) != 0 ||
            std::memcmp(mine + kLineEnd, theirs + kLineEnd, kEntrySize - kLineEnd) != 0)
            return false;
        const uint32_t at = joined->Entry(i).Line();
        if (at == 0)
            return false;
        const size_t k = static_cast<size_t>(std::upper_bound(starts_.begin(), starts_.end(), at - 1) -
                                             starts_.begin());
        if (k == 0)
            return false;
        // libmagic counts a line only once its line feed is read: the last line of a file
        // without one has the number of the line before.
        const uint32_t line = at - starts_[k - 1];
        const bool unended = line == lineCounts_[k - 1] && !ended_[k - 1];
        if (image.Entry(i).Line() != (unended ? line - 1 : line))
            return false;
        files[i] = static_cast<uint32_t>(k - 1);
        lines[i] = line;
    }
    fileOf_ = std::move(files);
    lineOf_ = std::move(lines);
    return true;
}

// The text belongs to names_ and lives as long as this object.
const char* SourceIndex::FileOf(size_t entry) const
{
    return entry < fileOf_.size() ? names_[fileOf_[entry]].c_str() : nullptr;
}

uint32_t SourceIndex::LineOf(size_t entry) const
{
    return entry < lineOf_.size() ? lineOf_[entry] : 0;
}

} // namespace lm64
