#include "CompiledCache.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace lm64 {
namespace {

constexpr char kKeySuffix[] = ".key";
constexpr char kCompiledSuffix[] = ".mgc";
// A key is a fingerprint of a few hundred files: well under this.
constexpr off_t kLargestKey = off_t{4} << 20;
// Temporary files of a store that died half-way are removed once they are this old.
constexpr time_t kStaleSeconds = 600;

// HOME counts only when it is an absolute path; otherwise the effective user's password entry is
// asked, under the same condition. An empty result makes ForUser switch the cache off.
std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return home;
    const passwd* entry = getpwuid(geteuid());
    return entry && entry->pw_dir && entry->pw_dir[0] == '/' ? std::string(entry->pw_dir) : std::string();
}

// Ours, and nobody else may change it: another user could otherwise plant a database that
// says what they like about our files.
bool Trusted(const struct stat& st)
{
    // Mode 0644 passes, while 0664 fails because its group write bit is set.
    return st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool TrustedFolder(const std::string& path)
{
    struct stat st { };
    // lstat does not follow a link in the last component, so a link to a folder fails the S_ISDIR
    // test.
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && Trusted(st);
}

// Gives 16 hex digits whatever characters the key holds, so the result can serve as a file name.
// Two keys may share a name, which is why Find compares the whole key text.
std::string Name(const std::string& key)
{
    uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (unsigned char c : key)
        hash = (hash ^ c) * 1099511628211ull;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// The first line of a key file gives the size of its compiled file, which must still have it.
std::string KeyText(const std::string& key, off_t compiledSize)
{
    // A compiled file of 752 bytes gives "size 752", a line break, then the key unchanged.
    return "size " + std::to_string(compiledSize) + "\n" + key;
}

std::optional<std::string> ReadTrusted(const std::string& path)
{
    // O_NOFOLLOW refuses a link as the last component and O_NONBLOCK keeps the open from waiting
    // on a FIFO. The checks below use fstat on the descriptor, so they describe the very file that
    // is read.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st { };
    std::optional<std::string> text;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && Trusted(st) && st.st_size <= kLargestKey) {
        std::string bytes(static_cast<size_t>(st.st_size), '\0');
        // A short read counts as a failure, so a partial text is never returned.
        if (read(fd, bytes.data(), bytes.size()) == st.st_size) {
            text = std::move(bytes);
            futimens(fd, nullptr); // used now: the last to be pruned
        }
    }
    close(fd);
    return text;
}

// The library is loaded by programs of their own and links none of the program's layers, so
// it keeps its own copy of what the program's platform layer does to replace a file
// (src/platform/posix/AtomicFile.cpp): every byte written through interrupted and short writes,
// the file and then its folder flushed to the disk.
bool WriteAll(int fd, const char* bytes, size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool Sync(int fd)
{
    int result = 0;
    while ((result = fsync(fd)) != 0 && errno == EINTR) { }
    return result == 0;
}

bool CopyInto(int to, const std::string& from, off_t& size)
{
    const int fd = open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st { };
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    std::vector<char> buffer(1 << 20);
    ssize_t n = 0;
    size = 0;
    while (ok && (n = read(fd, buffer.data(), buffer.size())) > 0) {
        ok = WriteAll(to, buffer.data(), static_cast<size_t>(n));
        size += n;
    }
    close(fd);
    // Succeeds only if no write failed, the last read met the end of the file and not an error,
    // and the total equals the size seen at opening. A source that grew or shrank meanwhile is
    // thus refused.
    return ok && n == 0 && size == st.st_size;
}

// Written beside its final name and renamed over it only once whole and on disk, so that a
// reader meets the old file, the new one, or none, never part of one. The temporary name is not
// a hidden one, because Prune passes hidden names over and must remove what a store that died
// half-way left. The folder is flushed too, or a crash could keep a key whose compiled file's
// new name was lost.
bool Publish(const std::string& path, const std::function<bool(int)>& fill)
{
    std::string temporary = path + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = fill(fd) && Sync(fd);
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    const int folder = open(path.substr(0, path.rfind('/')).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return false;
    ok = Sync(folder) || errno == EINVAL; // EINVAL: a file system without a flush for folders
    close(folder);
    return ok;
}

bool EndsWith(const std::string& s, const char* tail)
{
    const size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

} // namespace

CompiledCache CompiledCache::ForUser()
{
    const char* cache = std::getenv("XDG_CACHE_HOME");
    // A relative XDG_CACHE_HOME is treated like a missing one, and the home folder is tried next.
    std::string base = cache && cache[0] == '/' ? std::string(cache) : std::string();
    if (base.empty()) {
        const std::string home = HomeFolder();
        if (home.empty())
            return CompiledCache(std::string());
        base = home + "/.cache";
    }
    return CompiledCache(base + "/vemorin/compiled-magic");
}

std::string CompiledCache::Find(const std::string& key) const
{
    if (folder_.empty() || !TrustedFolder(folder_))
        return std::string();
    const std::string stem = folder_ + "/" + Name(key);
    const std::optional<std::string> stored = ReadTrusted(stem + kKeySuffix);
    struct stat st { };
    const std::string compiled = stem + kCompiledSuffix;
    // The order of the tests matters: st holds the compiled file's size only after lstat has
    // succeeded, and the last comparison uses it.
    if (!stored || lstat(compiled.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !Trusted(st) ||
        *stored != KeyText(key, st.st_size))
        return std::string();
    return compiled;
}

void CompiledCache::Store(const std::string& key, const std::string& compiled) const
{
    if (folder_.empty() || !MakeFolder())
        return;
    const std::string stem = folder_ + "/" + Name(key);
    off_t size = 0;
    // The compiled file goes first, so a store that stops here leaves no new key pointing at a
    // missing file. The lambda fills size by reference, and the key text below needs that value.
    if (!Publish(stem + kCompiledSuffix, [&](int fd) { return CopyInto(fd, compiled, size); }))
        return;
    const std::string text = KeyText(key, size);
    Publish(stem + kKeySuffix, [&](int fd) { return WriteAll(fd, text.data(), text.size()); });
    Prune();
}

bool CompiledCache::MakeFolder() const
{
    const size_t slash = folder_.rfind('/');
    const std::string parent = folder_.substr(0, slash);
    // For "/h/.cache/vemorin/compiled-magic" this creates "/h/.cache", then the two folders below
    // it. The results are ignored because an existing folder also makes mkdir fail; the final
    // checks decide.
    mkdir(parent.substr(0, parent.rfind('/')).c_str(), 0700);
    mkdir(parent.c_str(), 0700);
    mkdir(folder_.c_str(), 0700);
    return TrustedFolder(parent) && TrustedFolder(folder_);
}

void CompiledCache::Prune() const
{
    DIR* dir = opendir(folder_.c_str());
    if (!dir)
        return;
    // Sorting these pairs orders them by seconds, then nanoseconds, then stem.
    std::vector<std::pair<std::pair<time_t, long>, std::string>> keys;
    std::set<std::string> stems;
    std::vector<std::string> stale;
    const time_t now = time(nullptr);
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        struct stat st { };
        if (name[0] == '.' || fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (EndsWith(name, kKeySuffix)) {
            keys.push_back(
                {{st.st_mtim.tv_sec, st.st_mtim.tv_nsec}, name.substr(0, name.size() - std::strlen(kKeySuffix))});
            stems.insert(keys.back().second);
        } else if (now - st.st_mtime > kStaleSeconds) {
            stale.push_back(name); // a temporary file, or a compiled file whose key was never written
        }
    }
    closedir(dir);
    // Deletion waits until the whole folder has been read, since readdir promises no order and a
    // compiled file may turn up before its key.
    for (const std::string& name : stale)
        if (!EndsWith(name, kCompiledSuffix) ||
            !stems.count(name.substr(0, name.size() - std::strlen(kCompiledSuffix))))
            unlink((folder_ + "/" + name).c_str());
    if (keys.size() <= kEntries)
        return;
    std::sort(keys.begin(), keys.end());
    // The oldest keys come first after the sort: with 10 keys and a limit of 8, entries 0 and 1
    // go.
    for (size_t i = 0; i + kEntries < keys.size(); ++i) {
        const std::string stem = folder_ + "/" + keys[i].second;
        // The key is removed first, so an interrupted removal leaves a compiled file that Find
        // passes over and a later prune collects.
        unlink((stem + kKeySuffix).c_str());
        unlink((stem + kCompiledSuffix).c_str());
    }
}

} // namespace lm64
