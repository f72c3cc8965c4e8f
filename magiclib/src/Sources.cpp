/*
 * Turns a database path into the bytes of a compiled magic image. A list is cut at its colons,
 * each element is resolved to a compiled file, and that file is checked, read whole and parsed.
 * Sources are compiled into a scratch folder unless the cache already holds a result under the key
 * built from their fingerprint. Compiling changes the working directory of the whole process, so
 * that step runs under one shared lock. A resolved path may point into the scratch folder, so the
 * folder must outlive the reading of it.
 */
#include "Sources.h"

#include "CompiledCache.h"
#include "Diagnostics.h"
#include "RealMagic.h"
#include "SourceCheck.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace lm64 {
namespace {

bool EndsWith(const std::string& s, const char* tail)
{
    const size_t n = std::strlen(tail);
    // The size test comes first because the subtraction would wrap for a string shorter than the
    // tail.
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

bool Exists(const std::string& path)
{
    struct stat st { };
    return stat(path.c_str(), &st) == 0;
}

// Only prefixes the working directory: dots and links are not resolved, and a relative path comes
// back unchanged when getcwd fails.
std::string Absolute(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    char cwd[PATH_MAX];
    return getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + path : path;
}

// "/a/b//" becomes "/a/b", while "/" stays. ResolveElement needs the last name at the very end to
// work out the compiled file's name.
std::string WithoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

void AppendNumber(std::string& out, long long value)
{
    // A 64-bit value takes at most 20 characters, sign included. to_chars writes no terminator, so
    // the end pointer it returns bounds the append.
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// Device, inode, size, modification and change time of a file, followed through links, or "-";
// newest is raised to its change time. Engines fingerprint the database at each load: this runs
// for every file of a folder, once per engine.
void AppendStat(std::string& out, int folder, const char* path, timespec* newest)
{
    struct stat st { };
    // An absolute path ignores the folder descriptor. A missing file still leaves its mark, so its
    // later appearance changes the fingerprint.
    if (fstatat(folder, path, &st, 0) != 0) {
        out += '-';
        return;
    }
    // The change time is compared, not the modification time, which programs can set back at will.
    if (newest && (st.st_ctim.tv_sec > newest->tv_sec ||
                   (st.st_ctim.tv_sec == newest->tv_sec && st.st_ctim.tv_nsec > newest->tv_nsec)))
        *newest = st.st_ctim;
    for (long long value :
         {static_cast<long long>(st.st_dev), static_cast<long long>(st.st_ino), static_cast<long long>(st.st_size),
          static_cast<long long>(st.st_mtim.tv_sec), static_cast<long long>(st.st_mtim.tv_nsec),
          static_cast<long long>(st.st_ctim.tv_sec), static_cast<long long>(st.st_ctim.tv_nsec)}) {
        AppendNumber(out, value);
        // The separator keeps neighbours apart: 1 and 23 would otherwise read the same as 12 and
        // 3.
        out += ':';
    }
}

int CompileIn(const std::string& folder, const std::string& source, std::string& error)
{
    const RealMagic& m = *Real();
    void* cookie = m.open(0);
    if (!cookie) {
        error = "cannot allocate a magic cookie";
        return -1;
    }
    std::string diagnostics;
    const int rc = CompileWithin(cookie, folder, source, diagnostics);
    if (rc != 0) {
        // The text belongs to the cookie, so it is copied into error before the cookie is closed.
        // Captured diagnostics win over it, and a generic message fills in when both are missing.
        const char* text = m.error(cookie);
        error = !diagnostics.empty() ? diagnostics : text ? text : "cannot compile " + source;
    }
    m.close(cookie);
    return rc;
}

std::string CannotRead(const std::string& path, const std::string& reason)
{
    return "cannot read compiled magic database `" + path + "' (" + reason + ")";
}

std::optional<ImageBytes> ReadExactly(int fd, size_t size)
{
    ImageBytes data(size);
    size_t got = 0;
    ssize_t n = 0;
    // One read may return less than asked, so it repeats until the size is reached. End of file or
    // an error ends the loop early, and the short result is refused.
    while (got < data.size() && (n = read(fd, data.data() + got, data.size() - got)) > 0)
        got += static_cast<size_t>(n);
    if (got != data.size())
        return std::nullopt;
    return data;
}

// The file is looked at before it is opened, so that a FIFO or a device is not opened at all,
// and again through the descriptor, which must name the same regular file.
std::optional<ImageBytes> ReadCheckedFile(const std::string& path, std::string& why)
{
    struct stat before { };
    if (stat(path.c_str(), &before) != 0) {
        why = CannotRead(path, std::strerror(errno));
        return std::nullopt;
    }
    if (!CheckCompiledFile(path, before.st_size, S_ISREG(before.st_mode), why))
        return std::nullopt;
    // Should a FIFO take the file's place after the first look, O_NONBLOCK keeps the open from
    // waiting for a writer; O_NOCTTY keeps a terminal from becoming the controlling one.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        why = CannotRead(path, std::strerror(errno));
        return std::nullopt;
    }
    std::optional<ImageBytes> bytes;
    struct stat st { };
    // Device and inode together identify a file, so one renamed into place since the first look is
    // refused. The size used for reading is the one seen through the descriptor.
    if (fstat(fd, &st) != 0 || st.st_dev != before.st_dev || st.st_ino != before.st_ino)
        why = CannotRead(path, "it changed while it was read");
    else if (CheckCompiledFile(path, st.st_size, S_ISREG(st.st_mode), why) &&
             !(bytes = ReadExactly(fd, static_cast<size_t>(st.st_size))))
        why = CannotRead(path, "it changed while it was read");
    close(fd);
    return bytes;
}

// Whether a folder holds anything libmagic would read as a source: a name not starting with a dot.
bool HoldsEntries(const std::string& folder)
{
    DIR* directory = opendir(folder.c_str());
    if (!directory)
        return true; // the compile step reports why it cannot be read
    bool found = false;
    while (const dirent* entry = readdir(directory)) {
        if (entry->d_name[0] != '.') {
            found = true;
            break;
        }
    }
    closedir(directory);
    return found;
}

} // namespace

// Returns the compiler's code, or -1 when the folder could not be entered or the old one not
// restored. source must be absolute, since a relative path would be looked up in folder.
int CompileWithin(void* inner, const std::string& folder, const std::string& source, std::string& diagnostics)
{
    int rc = -1;
    // Taken before the current directory is saved; otherwise another thread's temporary directory
    // could be saved and restored as ours.
    std::lock_guard<std::mutex> lock(WorkingDirectoryLock());
    const int saved = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (saved >= 0 && chdir(folder.c_str()) == 0) {
        rc = RunCapturingDiagnostics([&] { return Real()->compile(inner, source.c_str()); }, diagnostics);
        if (fchdir(saved) != 0)
            rc = -1;
    }
    if (saved >= 0)
        close(saved);
    return rc;
}

std::string SourcePath(const std::string& path)
{
    return WithoutTrailingSlashes(Absolute(path));
}

// Made at the first call and shared by the process. It is not recursive, so a caller of
// CompileWithin must not hold it already.
std::mutex& WorkingDirectoryLock()
{
    static std::mutex lock;
    return lock;
}

std::string CompiledCacheKey(const std::string& source, bool& settled)
{
    timespec newest{}, now{};
    const int version = Real()->version ? Real()->version() : 0;
    std::string key = "lib_magic64 compiled database 1\nlibmagic " + std::to_string(version) + "\n" +
                      Fingerprint(source, &newest);
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    // Strictly earlier: a change in the same tick as now leaves settled false, as does a change
    // time in the future.
    settled = newest.tv_sec < now.tv_sec || (newest.tv_sec == now.tv_sec && newest.tv_nsec < now.tv_nsec);
    return key;
}

const std::string& TemporaryFolder::Path()
{
    if (made_)
        return path_;
    // Set before the attempt, so a failure is remembered and later calls return the empty path
    // without trying again.
    made_ = true;
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/lib_magic64-XXXXXX";
    // mkdtemp replaces the X's in place and makes the folder accessible to its owner only.
    if (mkdtemp(pattern.data()))
        path_ = pattern;
    return path_;
}

TemporaryFolder::~TemporaryFolder()
{
    if (path_.empty())
        return;
    if (DIR* dir = opendir(path_.c_str())) {
        // Only plain entries are unlinked; rmdir succeeds only once the folder is empty.
        while (dirent* e = readdir(dir))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                unlink((path_ + "/" + e->d_name).c_str());
        closedir(dir);
    }
    rmdir(path_.c_str());
}

std::vector<std::string> SplitDatabaseList(const std::string& list)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // Empty parts are dropped. For "a::b:" the colon at 1 yields "a", the one at 2 equals start
    // and yields nothing, the one at 4 yields "b", and start then equals the size, so no tail
    // follows.
    for (size_t colon; (colon = list.find(':', start)) != std::string::npos; start = colon + 1)
        if (colon > start)
            parts.push_back(list.substr(start, colon - start));
    if (start < list.size())
        parts.push_back(list.substr(start));
    return parts;
}

// Tries in turn a path ending in .mgc, a compiled file beside the element, the cache, and a fresh
// compile. Only the last one touches the scratch folder.
std::optional<ResolvedElement> ResolveElement(const std::string& element, TemporaryFolder& scratch, std::string& error)
{
    ResolvedElement r{element, {}, {}};
    if (EndsWith(element, ".mgc")) {
        r.compiled = element;
        return r;
    }
    // A folder is its sources: a "<folder>.mgc" beside it may be older than the edits. An empty
    // folder beside one is libmagic's own layout for its default list (Debian's
    // /usr/share/misc/magic), where the compiled file is the database.
    struct stat st { };
    const bool exists = stat(element.c_str(), &st) == 0;
    // Saved at once, because the calls below may overwrite errno before the message is built.
    const int missing = errno;
    if (exists)
        r.sourcesRoot = element;
    // The compiled file wins for a plain file, a missing path or an empty folder. A folder with
    // entries, or one that cannot be listed, goes on to its sources.
    if (!(exists && S_ISDIR(st.st_mode) && HoldsEntries(element)) && Exists(element + ".mgc")) {
        r.compiled = element + ".mgc";
        // Sources beside a compiled file only name the files of listed entries.
        std::string unused;
        // Sources that fail the check cost only the file names; the compiled database is still
        // used.
        if (!r.sourcesRoot.empty() && !CheckSources(r.sourcesRoot, unused))
            r.sourcesRoot.clear();
        return r;
    }
    if (!exists) {
        error = "cannot read magic database `" + element + "' (" + std::strerror(missing) + ")";
        return std::nullopt;
    }
    if (!CheckSources(r.sourcesRoot, error))
        return std::nullopt;
    // The compile runs inside the scratch folder, so the path must not depend on the current
    // directory.
    const std::string source = SourcePath(element);
    const CompiledCache cache = CompiledCache::ForUser();
    bool settled = false;
    const std::string key = CompiledCacheKey(source, settled);
    r.compiled = cache.Find(key);
    if (!r.compiled.empty())
        return r;
    const std::string& into = scratch.Path();
    if (into.empty()) {
        error = "cannot compile magic database `" + element + "' (no temporary folder)";
        return std::nullopt;
    }
    if (CompileIn(into, source, error) != 0)
        return std::nullopt;
    const size_t slash = source.rfind('/');
    // The compiler names its output after the last part of the source: "/etc/magic" gives
    // "magic.mgc" in the scratch folder. The result keeps this path even after the cache has
    // stored it.
    r.compiled = into + "/" + source.substr(slash == std::string::npos ? 0 : slash + 1) + ".mgc";
    if (settled)
        cache.Store(key, r.compiled);
    return r;
}

std::optional<ImageBytes> ReadWholeFile(const std::string& path, std::string* error)
{
    std::string why;
    auto bytes = ReadCheckedFile(path, why);
    if (!bytes && error)
        *error = why;
    return bytes;
}

std::optional<CompiledImage> ReadCompiledImage(const std::string& path, std::string& error)
{
    auto bytes = ReadWholeFile(path, &error);
    if (!bytes)
        return std::nullopt;
    std::string why;
    // The bytes are moved into the parser, so they must not be used afterwards.
    auto image = CompiledImage::FromBytes(std::move(*bytes), &why);
    if (!image)
        error = "`" + path + "' is not a compiled magic database (" + why + ")";
    return image;
}

// Joins the element's name, its status, that of the .mgc beside it and, for a folder,
// "name=status" for each visible entry. For a plain file opendir fails and the print ends after
// the two statuses.
std::string Fingerprint(const std::string& element, timespec* newest)
{
    std::string print = element + "|";
    AppendStat(print, AT_FDCWD, element.c_str(), newest);
    print += '|';
    AppendStat(print, AT_FDCWD, (element + ".mgc").c_str(), newest);
    if (DIR* dir = opendir(element.c_str())) {
        std::vector<std::string> names;
        while (dirent* e = readdir(dir))
            if (e->d_name[0] != '.') // libmagic reads no hidden file; ".." changes with its siblings
                names.push_back(e->d_name);
        // In name order: the order of a listing may change while the folder does not.
        std::sort(names.begin(), names.end());
        print.reserve(print.size() + names.size() * 96);
        for (const std::string& name : names) {
            print += '|';
            print += name;
            print += '=';
            // Names are looked up through the open folder's descriptor, so closedir has to come
            // after this loop.
            AppendStat(print, dirfd(dir), name.c_str(), newest);
        }
        closedir(dir);
    }
    return print;
}

} // namespace lm64
