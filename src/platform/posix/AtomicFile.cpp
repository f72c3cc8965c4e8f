#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

// Of the target's name in the temporary file's: with the dots, the process, the counter and
// ".tmp" it stays within the 255 bytes of a name.
constexpr std::size_t kNameBytes = 200;
// Names that are taken (a leftover, a save on another machine that shares the folder) are
// passed over; this many in a row mean something else is wrong.
constexpr int kNameAttempts = 100;

// The folder with its final "/", empty for a name without one.
std::string FolderPart(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NamePart(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return path.substr(slash == std::string::npos ? 0 : slash + 1);
}

std::string TemporaryName(std::string_view targetName, pid_t process, unsigned counter)
{
    return '.' + std::string(targetName.substr(0, kNameBytes)) + '.' + std::to_string(process) + '.' +
           std::to_string(counter) + ".tmp";
}

bool ParseNumber(std::string_view digits, long long& out)
{
    if (digits.empty() || digits.size() > 18)
        return false;
    out = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
        out = out * 10 + (c - '0');
    }
    return true;
}

int NotARegularFile(mode_t mode)
{
    return S_ISDIR(mode) ? EISDIR : S_ISLNK(mode) ? ELOOP : EINVAL;
}

int SyncDescriptor(int fd)
{
    int result = 0;
    while ((result = ::fsync(fd)) != 0 && errno == EINTR) { }
    return result == 0 ? 0 : errno;
}

} // namespace

int CAtomicFile::Open(const std::string& path, const AtomicFileOptions& options)
{
    Abandon();
    error_ = 0;
    errorText_.clear();
    target_ = path;
    struct stat existing { };
    bool exists = ::lstat(path.c_str(), &existing) == 0;
    if (!exists && errno != ENOENT)
        return Fail("cannot look at", path, errno);
    if (exists && S_ISLNK(existing.st_mode) && options.links == AtomicLinks::Follow) {
        // A link that leads nowhere (or in a circle) names no file to keep: the link goes.
        char* resolved = ::realpath(path.c_str(), nullptr);
        exists = resolved != nullptr && ::stat(resolved, &existing) == 0;
        if (resolved)
            target_ = resolved;
        std::free(resolved);
    }
    if (exists && options.links != AtomicLinks::Replace && !S_ISREG(existing.st_mode))
        return Fail("cannot replace", target_, NotARegularFile(existing.st_mode));
    const bool handOn = exists && !options.mode && S_ISREG(existing.st_mode);
    if (handOn && ::access(target_.c_str(), W_OK) != 0)
        return Fail("may not write", target_, errno);

    static std::atomic<unsigned> counter{0};
    const std::string folder = FolderPart(target_), name = NamePart(target_);
    // An exact mode is set once the file is made; until then nobody else may open it.
    const mode_t createMode = options.mode ? 0600 : static_cast<mode_t>(options.newFileMode & 0777);
    for (int attempt = 0; attempt < kNameAttempts && fd_ < 0; ++attempt) {
        temporary_ = folder + TemporaryName(name, ::getpid(), counter++);
        // O_EXCL never follows a link planted under the name.
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, createMode);
        if (fd_ < 0 && errno != EEXIST)
            break;
    }
    if (fd_ < 0) {
        const int error = errno;
        temporary_.clear(); // somebody else's, or nothing
        return Fail("cannot make a temporary file beside", target_, error);
    }
    if (options.mode && ::fchmod(fd_, static_cast<mode_t>(*options.mode)) != 0)
        return Fail("cannot set the permissions for", target_, errno);
    if (handOn) {
        // Only root can give the file back to another owner; anyone else already is the owner.
        [[maybe_unused]] const int owned = ::fchown(fd_, existing.st_uid, existing.st_gid);
        // The permission bits alone, and after the owner: a set-user-ID bit would make the new
        // content a program with the old owner's rights.
        ::fchmod(fd_, existing.st_mode & 0777);
    }
    return 0;
}

int CAtomicFile::Write(std::string_view bytes)
{
    if (fd_ < 0)
        return error_ != 0 ? error_ : EBADF;
    const int error = WriteAll(fd_, bytes);
    return error == 0 ? 0 : Fail("cannot write", target_, error);
}

int CAtomicFile::Commit()
{
    if (fd_ < 0)
        return error_ != 0 ? error_ : EBADF;
    // On the disk before the name moves, so that a crash leaves the old file or the whole new one.
    if (const int error = SyncDescriptor(fd_))
        return Fail("cannot write to the disk", target_, error);
    const int fd = fd_;
    fd_ = -1;
    // A delayed write error (a full disk over the network) can show only here.
    if (::close(fd) != 0)
        return Fail("cannot write", target_, errno);
    if (::rename(temporary_.c_str(), target_.c_str()) != 0)
        return Fail("cannot rename the temporary file over", target_, errno);
    temporary_.clear();
    return SyncFolder();
}

// The rename is kept by the disk only once the folder is: without this a crash can bring back
// the old file, or no file at all for a new one.
int CAtomicFile::SyncFolder()
{
    const std::string folder = FolderPart(target_);
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that its user may write but not read can not be opened to be flushed.
    if (dir < 0)
        return errno == EACCES ? 0 : Fail("cannot open the folder of", target_, errno);
    const int error = SyncDescriptor(dir);
    ::close(dir);
    // EINVAL: a file system that has no flush for folders.
    return error == 0 || error == EINVAL ? 0 : Fail("cannot write to the disk the folder of", target_, error);
}

void CAtomicFile::Abandon()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
    temporary_.clear();
}

int CAtomicFile::Fail(const char* step, const std::string& path, int error)
{
    Abandon();
    if (error_ == 0) {
        error_ = error;
        errorText_ = std::string(step) + " " + path + ": " + std::strerror(error);
    }
    return error;
}

int CAtomicFile::Replace(const std::string& path, std::string_view content, const AtomicFileOptions& options)
{
    CAtomicFile file;
    int error = file.Open(path, options);
    if (error == 0)
        error = file.Write(content);
    return error != 0 ? error : file.Commit();
}

int CAtomicFile::WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return errno;
        if (count == 0)
            return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return 0;
}

bool CAtomicFile::IsTemporaryName(std::string_view name, std::string_view targetName, pid_t& process)
{
    const std::string prefix = '.' + std::string(targetName.substr(0, kNameBytes)) + '.';
    if (name.size() < prefix.size() + 4 || !name.starts_with(prefix) || !name.ends_with(".tmp"))
        return false;
    name = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    const std::size_t dot = name.find('.');
    long long pid = 0, counter = 0;
    if (dot == std::string_view::npos || !ParseNumber(name.substr(0, dot), pid) ||
        !ParseNumber(name.substr(dot + 1), counter) || pid <= 0 || pid > INT_MAX)
        return false;
    process = static_cast<pid_t>(pid);
    return true;
}

} // namespace platform
