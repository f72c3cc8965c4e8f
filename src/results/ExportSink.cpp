#include "results/ExportSink.h"

#include <cerrno>
#include <fcntl.h>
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
    Close();
}

int CFileExportSink::Create(const std::string& path, ExportFormat format)
{
    Close();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    Attach(fd, format, true);
    return 0;
}

void CFileExportSink::Attach(int fd, ExportFormat format, bool closeWhenDone)
{
    Close();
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

bool CFileExportSink::Flush()
{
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
    // A delayed write error (a full disk over the network) shows only here.
    if (owned_ && ::close(fd_) != 0 && error_ == 0)
        error_ = errno;
    fd_ = -1;
    return error_;
}
