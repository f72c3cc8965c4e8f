#include "results/ExportSink.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "results/ListText.h"

namespace {

// Fragments are small (one tag, one cell); collecting them saves a system call for each while
// the document still never has to exist in memory as a whole.
constexpr size_t kFlushBytes = 64 * 1024;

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
    struct stat old { };
    if (stat(path.c_str(), &old) == 0 && !S_ISREG(old.st_mode)) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            return errno;
        Attach(fd, format, true);
        return 0;
    }
    // Through a link to the file it names; the new file takes the old one's place as it was,
    // with its permissions and, where this process may give them, its owner; and a file that
    // the user may not write is not replaced behind their back either.
    const auto options = platform::AtomicFileOptions::LikeReplaced(0666, platform::AtomicLinks::Follow);
    const int error = file_.Open(path, options);
    if (error == 0)
        Start(format);
    return error;
}

void CFileExportSink::Attach(int fd, ExportFormat format, bool closeWhenDone)
{
    Discard();
    Start(format);
    fd_ = fd;
    owned_ = closeWhenDone;
}

void CFileExportSink::Start(ExportFormat format)
{
    error_ = 0;
    buffer_.clear();
    utf16_ = IsUtf16Format(format);
    if (utf16_)
        buffer_ = "\xFF\xFE";
}

bool CFileExportSink::Write(std::string_view fragment)
{
    if (!IsOpen() || error_ != 0)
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
    if (!IsOpen() || error_ != 0)
        return false;
    buffer_.append(bytes);
    return buffer_.size() < kFlushBytes || Flush();
}

bool CFileExportSink::Flush()
{
    if (!IsOpen() || error_ != 0)
        return false;
    error_ = file_.IsOpen() ? file_.Write(buffer_) : platform::CAtomicFile::WriteAll(fd_, buffer_);
    buffer_.clear();
    return error_ == 0;
}

int CFileExportSink::Close()
{
    if (!IsOpen())
        return error_;
    // A created file replaces the old one only when all of it was written; a failed write has
    // already removed it.
    if (file_.IsOpen()) {
        if (Flush())
            error_ = file_.Commit();
        return error_;
    }
    if (error_ == 0)
        Flush();
    // A delayed write error (a full disk over the network) shows only here.
    if (owned_ && ::close(fd_) != 0 && error_ == 0)
        error_ = errno;
    fd_ = -1;
    return error_;
}

void CFileExportSink::Discard()
{
    if (file_.IsOpen())
        file_.Abandon();
    else
        Close();
}
