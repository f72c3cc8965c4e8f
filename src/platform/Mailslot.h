#pragma once
// One-way messages between the user's processes, in the place of mailslots: a Unix datagram
// socket named <folder><name>, the folder being the private runtime folder (RuntimeFolder.h).
// One datagram is one message, so messages never run into one another and need no framing.
// The server also checks who sent each message, because the private folder guards only the
// path: a descriptor that reached the socket some other way, or a process that changed its
// user after connecting, would get past it. Messages longer than any path are refused too.

#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

// The largest message a server accepts: one path with its terminator.
inline constexpr std::size_t kMaxMailslotMessage = PATH_MAX;

enum class MailslotFailure {
    Creation, // the socket could not be made or named
    Wait, // waiting for the next message failed
    Read, // taking a message failed
};

// Called on the reader thread for every accepted message (and on the stopping thread for
// those still queued when the server stops).
using MailslotHandler = void (*)(const char* message, std::size_t size, void* userData);
// Called with the errno value; failures after a stop was asked for are not reported.
using MailslotFailureHandler = void (*)(MailslotFailure failure, int error, void* userData);

class CMailslotServer {
public:
    static constexpr uint32_t kInfinite = 0xFFFFFFFF;

    CMailslotServer(std::string folder, std::string name, MailslotHandler handler, void* userData,
                    MailslotFailureHandler onFailure = nullptr);
    CMailslotServer(const CMailslotServer&) = delete;
    CMailslotServer& operator=(const CMailslotServer&) = delete;
    ~CMailslotServer();

    // Binds the name, private to the user (0600), and starts the reader thread. A name left by
    // a server that ended is taken over; one that a live server holds is refused (EADDRINUSE).
    int Start();
    // Returns 1 once `milliseconds` passed without a message (each message restarts the
    // count), or once the server stopped or its reader ended after a failure.
    int WaitIdle(uint32_t milliseconds);
    // Ends the reader and removes the name. A message that a client managed to send before
    // the name went is still delivered, here, so that none is lost between the last read and
    // the close; afterwards clients fail and may take over. Always 1.
    int Stop(uint32_t milliseconds);

    bool IsRunning() const { return running_.load(); }
    // Messages dropped because they came from another user or were too large.
    uint64_t RefusedCount() const { return refused_.load(); }
    const std::string& Path() const { return path_; }

private:
    void ReaderLoop();
    bool StopRequested();
    int ReceiveOne();
    bool ClaimName();
    void Wake();
    void Fail(MailslotFailure failure, int error);
    void CloseDescriptors();

    const std::string folder_;
    const std::string name_;
    const MailslotHandler handler_;
    void* const userData_;
    const MailslotFailureHandler onFailure_;
    std::string path_;

    int socket_ = -1;
    int wake_ = -1;
    unsigned long long inode_ = 0;
    std::thread reader_;
    std::atomic<bool> running_{false};
    std::atomic<uint64_t> refused_{0};
    std::mutex stopLock_; // one Stop at a time

    std::mutex lock_; // guards what follows
    std::condition_variable changed_;
    uint32_t idleTimeout_ = kInfinite;
    bool idle_ = false;
    bool stopRequested_ = false;
    bool readerEnded_ = false;
};

class CMailslotClient {
public:
    CMailslotClient() = default;
    CMailslotClient(const CMailslotClient&) = delete;
    CMailslotClient& operator=(const CMailslotClient&) = delete;
    ~CMailslotClient() { Close(); }

    // 1 when a live server holds the name; 0 otherwise (errno: ENOENT no such name,
    // ECONNREFUSED a name whose server ended).
    int Open(const std::string& folder, const std::string& name);
    // Sends the whole message as one datagram: the byte count written, or -1 with errno
    // (EPIPE and ECONNREFUSED when the server stopped meanwhile).
    long Write(const void* data, std::size_t size);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

} // namespace platform
