#include "results/ExportSink.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "results/ListText.h"

namespace {

// Fragments are small (one tag, one cell); collecting them saves a system call for each while
// the document still never has to exist in memory as a whole.
constexpr size_t kFlushBytes = 64 * 1024;

// The file a save replaces: the target of a link, else the path itself.
std::string ReplacedFile(const std::string& path)
{
    char resolved[PATH_MAX];
    struct stat info { };
    if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode) && realpath(path.c_str(), resolved))
        return resolved;
    return path;
}

// "<folder>/.<name>.<random>.tmp", created new; the name is cut so that it stays a legal name.
int CreateTemporaryBeside(const std::string& target, std::string& temporary)
{
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = target.substr(slash == std::string::npos ? 0 : slash + 1).substr(0, 200);
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(random()));
        temporary = folder + "." + name + suffix;
        // O_EXCL never follows a planted link; the mode is what a new file of the user gets.
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

bool CStringExportSink::Write(std::string_view fragment)
{
    text_.append(fragment);
    return true;
}

CFileExportSink::~CFileExportSink()
{
    // An export that was not closed did not finish: it must not replace anything.
    Discard();
}

int CFileExportSink::Create(const std::string& path, ExportFormat format)
{
    Discard();
    const std::string target = ReplacedFile(path);
    struct stat old { };
    const bool exists = stat(target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) {
        const int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            return errno;
        Attach(fd, format, true);
        return 0;
    }
    // A file that the user may not write is not replaced behind its back either.
    if (exists && access(target.c_str(), W_OK) != 0)
        return errno;
    std::string temporary;
    const int fd = CreateTemporaryBeside(target, temporary);
    if (fd < 0)
        return errno;
    if (exists) {
        // The new file takes the old one's place as it was: its permissions and, where this
        // process may give them, its owner.
        [[maybe_unused]] const int owned = fchown(fd, old.st_uid, old.st_gid);
        fchmod(fd, old.st_mode & 0777);
    }
    Attach(fd, format, true);
    target_ = target;
    temporary_ = temporary;
    return 0;
}

void CFileExportSink::Attach(int fd, ExportFormat format, bool closeWhenDone)
{
    Discard();
    error_ = 0;
    buffer_.clear();
    fd_ = fd;
    owned_ = closeWhenDone;
    utf16_ = IsUtf16Format(format);
    if (utf16_)
        buffer_ = "\xFF\xFE";
}

bool CFileExportSink::Write(std::string_view fragment)
{
    if (fd_ < 0 || error_ != 0)
        return false;
    // A file name that is not UTF-8 can not be carried by a text file that readers take as
    // UTF-8 or UTF-16; its odd bytes become U+FFFD, as an unmappable character does.
    if (utf16_)
        ListText::AppendUtf16Le(buffer_, fragment);
    else
        ListText::AppendValidUtf8(buffer_, fragment);
    return buffer_.size() < kFlushBytes || Flush();
}

bool CFileExportSink::WriteBytes(std::string_view bytes)
{
    if (fd_ < 0 || error_ != 0)
        return false;
    buffer_.append(bytes);
    return buffer_.size() < kFlushBytes || Flush();
}

bool CFileExportSink::Flush()
{
    if (fd_ < 0 || error_ != 0)
        return false;
    size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t written = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            error_ = written < 0 ? errno : EIO;
            break;
        }
        done += static_cast<size_t>(written);
    }
    buffer_.clear();
    return error_ == 0;
}

int CFileExportSink::Close()
{
    if (fd_ < 0)
        return error_;
    if (error_ == 0)
        Flush();
    if (!temporary_.empty())
        return Commit();
    // A delayed write error (a full disk over the network) shows only here.
    if (owned_ && ::close(fd_) != 0 && error_ == 0)
        error_ = errno;
    fd_ = -1;
    return error_;
}

int CFileExportSink::Commit()
{
    // On the disk before the name moves, so that a crash leaves the old file or the whole new one.
    if (error_ == 0 && ::fsync(fd_) != 0)
        error_ = errno;
    if (::close(fd_) != 0 && error_ == 0)
        error_ = errno;
    fd_ = -1;
    if (error_ == 0 && ::rename(temporary_.c_str(), target_.c_str()) != 0)
        error_ = errno;
    if (error_ != 0) {
        ::unlink(temporary_.c_str());
    } else {
        const size_t slash = target_.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : target_.substr(0, slash + 1);
        const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
    temporary_.clear();
    target_.clear();
    return error_;
}

void CFileExportSink::Discard()
{
    if (!temporary_.empty()) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        ::unlink(temporary_.c_str());
        temporary_.clear();
        target_.clear();
        return;
    }
    Close();
}
