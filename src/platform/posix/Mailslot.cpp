#include "platform/Mailslot.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

namespace platform {

namespace {

// Room for the sender's credentials and for a few descriptors that a sender may attach: those
// arrive open in this process whatever we think of the message, so they must be seen to close.
constexpr std::size_t kControlSize = CMSG_SPACE(sizeof(ucred)) + CMSG_SPACE(sizeof(int) * 16);

bool MakeAddress(const std::string& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

void CloseAttachedDescriptors(const cmsghdr* header)
{
    const std::size_t bytes = header->cmsg_len - CMSG_LEN(0);
    for (std::size_t offset = 0; offset + sizeof(int) <= bytes; offset += sizeof(int)) {
        int fd = -1;
        std::memcpy(&fd, CMSG_DATA(header) + offset, sizeof fd);
        if (fd >= 0)
            close(fd);
    }
}

} // namespace

CMailslotServer::CMailslotServer(std::string folder, std::string name, MailslotHandler handler, void* userData,
                                 MailslotFailureHandler onFailure)
    : folder_(std::move(folder)),
      name_(std::move(name)),
      handler_(handler),
      userData_(userData),
      onFailure_(onFailure),
      path_(folder_ + name_)
{ }

CMailslotServer::~CMailslotServer()
{
    Stop(kInfinite);
}

void CMailslotServer::Fail(MailslotFailure failure, int error)
{
    if (onFailure_)
        onFailure_(failure, error, userData_);
}

bool CMailslotServer::ClaimName()
{
    struct stat info { };
    if (lstat(path_.c_str(), &info) != 0)
        return errno == ENOENT;
    if (S_ISDIR(info.st_mode)) {
        errno = EADDRINUSE;
        return false;
    }
    if (S_ISSOCK(info.st_mode)) {
        // A socket that still answers belongs to a live server; one that refuses is what a
        // server that ended without cleaning up leaves behind.
        sockaddr_un address;
        MakeAddress(path_, address);
        int probe = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (probe < 0)
            return false;
        const bool live = connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(probe);
        if (live) {
            errno = EADDRINUSE;
            return false;
        }
    }
    return unlink(path_.c_str()) == 0 || errno == ENOENT;
}

int CMailslotServer::Start()
{
    if (running_.load())
        Stop(kInfinite);
    sockaddr_un address;
    if (!MakeAddress(path_, address)) {
        Fail(MailslotFailure::Creation, errno);
        return 0;
    }
    socket_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int on = 1;
    // Credentials are asked for before the name exists, so that no message arrives without.
    const bool bound = socket_ >= 0 && setsockopt(socket_, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) == 0 &&
                       ClaimName() && bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    struct stat info { };
    bool ok = bound && chmod(path_.c_str(), 0600) == 0 && lstat(path_.c_str(), &info) == 0;
    if (ok) {
        inode_ = info.st_ino;
        wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        ok = wake_ >= 0;
    }
    if (ok) {
        std::lock_guard<std::mutex> guard(lock_);
        idleTimeout_ = kInfinite;
        idle_ = stopRequested_ = readerEnded_ = false;
    }
    if (ok) {
        try {
            reader_ = std::thread(&CMailslotServer::ReaderLoop, this);
        } catch (const std::system_error& error) {
            errno = error.code().value();
            ok = false;
        }
    }
    if (!ok) {
        const int error = errno;
        if (bound)
            unlink(path_.c_str());
        CloseDescriptors();
        Fail(MailslotFailure::Creation, error);
        return 0;
    }
    running_.store(true);
    return 1;
}

void CMailslotServer::CloseDescriptors()
{
    if (socket_ >= 0)
        close(socket_);
    if (wake_ >= 0)
        close(wake_);
    socket_ = wake_ = -1;
    inode_ = 0;
}

void CMailslotServer::Wake()
{
    const uint64_t one = 1;
    // A full counter already wakes the reader, so a failed write loses nothing.
    [[maybe_unused]] ssize_t written = write(wake_, &one, sizeof one);
}

int CMailslotServer::ReceiveOne()
{
    char data[kMaxMailslotMessage];
    alignas(cmsghdr) char control[kControlSize];
    iovec vector{data, sizeof data};
    msghdr message{};
    message.msg_iov = &vector;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // MSG_TRUNC makes the call tell the full size of a datagram too large for the buffer.
    const ssize_t size = recvmsg(socket_, &message, MSG_DONTWAIT | MSG_TRUNC | MSG_CMSG_CLOEXEC);
    if (size < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
    bool fromUser = false;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET)
            continue;
        if (header->cmsg_type == SCM_RIGHTS) {
            CloseAttachedDescriptors(header);
        } else if (header->cmsg_type == SCM_CREDENTIALS && header->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
            ucred credentials{};
            std::memcpy(&credentials, CMSG_DATA(header), sizeof credentials);
            fromUser = credentials.uid == getuid();
        }
    }
    if (!fromUser || static_cast<std::size_t>(size) > sizeof data || (message.msg_flags & MSG_TRUNC)) {
        refused_.fetch_add(1);
        return 1;
    }
    handler_(data, static_cast<std::size_t>(size), userData_);
    return 1;
}

bool CMailslotServer::StopRequested()
{
    std::lock_guard<std::mutex> guard(lock_);
    return stopRequested_;
}

void CMailslotServer::ReaderLoop()
{
    // Failures are reported outside the lock: the report may be a box that waits for the user.
    for (;;) {
        uint32_t timeout = kInfinite;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (stopRequested_)
                break;
            timeout = idleTimeout_;
        }
        pollfd waits[2] = {{socket_, POLLIN, 0}, {wake_, POLLIN, 0}};
        const int waitTime = timeout == kInfinite ? -1 : static_cast<int>(std::min<uint32_t>(timeout, INT_MAX));
        const int ready = poll(waits, 2, waitTime);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            if (!StopRequested()) // a failure while stopping is of no interest
                Fail(MailslotFailure::Wait, error);
            break;
        }
        if (ready == 0) {
            std::lock_guard<std::mutex> guard(lock_);
            idleTimeout_ = kInfinite;
            idle_ = true;
            changed_.notify_all();
            continue;
        }
        if (waits[1].revents) {
            // Stop, or a new idle timeout: either way the wait starts anew.
            uint64_t count = 0;
            [[maybe_unused]] ssize_t taken = read(wake_, &count, sizeof count);
            continue;
        }
        if (waits[0].revents & POLLIN) {
            if (ReceiveOne() < 0) {
                const int error = errno;
                if (!StopRequested())
                    Fail(MailslotFailure::Read, error);
                break;
            }
            continue;
        }
        if (waits[0].revents) {
            if (!StopRequested())
                Fail(MailslotFailure::Wait, EIO);
            break;
        }
    }
    std::lock_guard<std::mutex> guard(lock_);
    readerEnded_ = true;
    changed_.notify_all();
}

int CMailslotServer::WaitIdle(uint32_t milliseconds)
{
    if (!running_.load())
        return 1;
    {
        std::lock_guard<std::mutex> guard(lock_);
        idle_ = false;
        idleTimeout_ = milliseconds;
    }
    Wake();
    {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait(guard, [this] { return idle_ || stopRequested_ || readerEnded_; });
        idleTimeout_ = kInfinite;
    }
    Wake();
    return 1;
}

int CMailslotServer::Stop(uint32_t milliseconds)
{
    std::lock_guard<std::mutex> stopping(stopLock_);
    if (!running_.load())
        return 1;
    {
        std::unique_lock<std::mutex> guard(lock_);
        stopRequested_ = true;
        changed_.notify_all();
    }
    Wake();
    {
        std::unique_lock<std::mutex> guard(lock_);
        if (milliseconds == kInfinite)
            changed_.wait(guard, [this] { return readerEnded_; });
        else
            changed_.wait_for(guard, std::chrono::milliseconds(milliseconds), [this] { return readerEnded_; });
    }
    // The reader blocks only in poll, which the wake ends, so this join does not hang even
    // when the wait above gave up.
    reader_.join();

    // Remove the name first, then refuse further messages: a client that found the socket just
    // before gets EPIPE and tries again, while everything queued before is read here.
    struct stat info { };
    if (lstat(path_.c_str(), &info) == 0 && info.st_ino == inode_)
        unlink(path_.c_str());
    shutdown(socket_, SHUT_RD);
    while (ReceiveOne() == 1) { }
    CloseDescriptors();
    running_.store(false);
    return 1;
}

int CMailslotClient::Open(const std::string& folder, const std::string& name)
{
    Close();
    sockaddr_un address;
    if (!MakeAddress(folder + name, address))
        return 0;
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return 0;
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        Close();
        errno = error;
        return 0;
    }
    // A server that stopped reading with a full queue must not hold the sender for ever.
    const timeval limit{2, 0};
    setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    return 1;
}

long CMailslotClient::Write(const void* data, std::size_t size)
{
    if (fd_ < 0) {
        errno = EBADF;
        return -1;
    }
    for (;;) {
        // MSG_NOSIGNAL: a server that stopped reading must not end this process with SIGPIPE.
        const ssize_t written = send(fd_, data, size, MSG_NOSIGNAL);
        if (written >= 0 || errno != EINTR)
            return static_cast<long>(written);
    }
}

void CMailslotClient::Close()
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
}

} // namespace platform
