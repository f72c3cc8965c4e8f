#include "app/SingleInstance.h"

#include "platform/InstanceLock.h"
#include "platform/Mailslot.h"
#include "platform/RuntimeFolder.h"
#include "support/ErrorReport.h"
#include "support/Prompt.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>

namespace {

// Filled on the reader thread; the owner reads `paths` only after the server has stopped.
struct PathSink {
    std::vector<std::string> paths;
    std::mutex lock;
    std::condition_variable arrived;
    bool first = false;
};

void OnMessage(const char* message, std::size_t size, void* userData)
{
    std::string path = MessagePath(message, size);
    if (path.empty())
        return;
    auto* sink = static_cast<PathSink*>(userData);
    std::lock_guard<std::mutex> guard(sink->lock);
    sink->paths.push_back(std::move(path));
    if (!sink->first) {
        sink->first = true;
        sink->arrived.notify_all();
    }
}

void OnFailure(platform::MailslotFailure failure, int error, void*)
{
    const char* prefix = failure == platform::MailslotFailure::Creation ? "Mailslot server creation error :"
                         : failure == platform::MailslotFailure::Wait
                             ? "Mail slot server asynchronous GetMailslotInfo error: "
                             : "Mail slot server asynchronous read error: ";
    ReportErrorCode(prefix, static_cast<uint32_t>(error));
}

// Transient refusals: no socket yet, a socket whose server ended, one that stopped reading.
bool MayRetry(int error)
{
    return error == ENOENT || error == ECONNREFUSED || error == EPIPE || error == EAGAIN || error == EWOULDBLOCK;
}

// The path as the kernel would take it in this process's folder: that folder, a "/" and the
// path's bytes unchanged. Only leading "./" go, which can never change what is named; ".." stays,
// because lexically it would cut a link that the kernel follows. Empty when the folder is gone.
std::string AbsoluteHere(const std::string& path)
{
    if (path.empty() || path[0] == '/')
        return path;
    char folder[PATH_MAX];
    if (!getcwd(folder, sizeof folder))
        return std::string();
    std::string_view rest = path;
    while (rest.size() > 2 && rest.compare(0, 2, "./") == 0)
        rest.remove_prefix(2);
    std::string absolute = folder;
    if (absolute.back() != '/')
        absolute += '/';
    absolute.append(rest);
    return absolute;
}

} // namespace

std::string ShellExtMailslotName(uint32_t processId)
{
    char name[32];
    std::snprintf(name, sizeof name, "VemorinMS_%08X", processId);
    return name;
}

std::string MessagePath(const char* message, std::size_t size)
{
    const void* nul = std::memchr(message, '\0', size);
    return std::string(message, nul ? static_cast<const char*>(nul) - message : size);
}

CSingleInstance::CSingleInstance(std::string folder, SingleInstanceTimeouts timeouts)
    : folder_(std::move(folder)), timeouts_(timeouts)
{
    if (!folder_.empty())
        return;
    platform::RuntimeFolderChoice choice = platform::ChooseRuntimeFolder();
    folder_ = std::move(choice.folder);
    refused_ = std::move(choice.refused);
    refusedReason_ = std::move(choice.refusedReason);
    refusedIdentity_ = std::move(choice.refusedIdentity);
}

void CSingleInstance::TellAboutRefusedFolder() const
{
    if (refused_.empty())
        return;
    // What was reported is remembered in the folder that replaces the refused one.
    const std::string noticeFile = folder_ + kRefusedNoticeFile;
    const std::string finding = refused_ + "\n" + refusedIdentity_ + "\n";
    if (!folder_.empty()) {
        char known[PATH_MAX * 2] = {};
        const int in = open(noticeFile.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        const ssize_t size = in >= 0 ? read(in, known, sizeof known - 1) : -1;
        if (in >= 0)
            close(in);
        if (size >= 0 && finding == std::string_view(known, static_cast<size_t>(size)))
            return;
    }
    const std::string instead = folder_.empty() ? "The files of one selection open in windows of their own."
                                                : "The folder " + folder_ + " is used instead.";
    CPrompt::Current().MessageBox(nullptr,
                                  "The folder " + refused_ +
                                      " can not be used to gather the files of one "
                                      "selection into one window: " +
                                      refusedReason_ + ".\r\n" + instead,
                                  nullptr, MessageWarning);
    if (folder_.empty())
        return;
    const int out = open(noticeFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out >= 0) {
        [[maybe_unused]] const ssize_t written = write(out, finding.data(), finding.size());
        close(out);
    }
}

bool CSingleInstance::HandOver(const std::string& message)
{
    platform::CMailslotClient client;
    if (!client.Open(folder_, kShellMailslotName))
        return false;
    const long written = client.Write(message.data(), message.size());
    return written >= 0 && static_cast<std::size_t>(written) == message.size();
}

CSingleInstance::Collection CSingleInstance::CollectShellPaths(const std::string& givenPath)
{
    Collection collection;
    if (!givenPath.empty())
        collection.paths.push_back(givenPath);
    // Without a private folder there is no safe place for a shared name.
    if (folder_.empty()) {
        TellAboutRefusedFolder();
        return collection;
    }
    // The collector runs in a folder of its own: a relative path means a file of this one's.
    const std::string ownPath = AbsoluteHere(givenPath);
    if (ownPath.empty() && !givenPath.empty()) {
        TellAboutRefusedFolder();
        return collection;
    }
    collection.paths.assign(ownPath.empty() ? 0 : 1, ownPath);
    const std::string message = ownPath + '\0';
    platform::CInstanceLock lock;
    for (uint32_t attempt = 0;; ++attempt) {
        const platform::CInstanceLock::Result taken = lock.Create(folder_, kShellLockName);
        if (taken == platform::CInstanceLock::Acquired)
            break;
        if (taken == platform::CInstanceLock::Failed || ownPath.empty() ||
            message.size() > platform::kMaxMailslotMessage) {
            TellAboutRefusedFolder();
            return collection;
        }
        if (HandOver(message)) {
            collection.role = Role::HandedOver;
            collection.paths.clear();
            return collection;
        }
        if (!MayRetry(errno) || attempt + 1 >= timeouts_.handOverAttempts) {
            TellAboutRefusedFolder();
            return collection;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(timeouts_.retryPause));
    }

    collection.role = Role::Collector;
    TellAboutRefusedFolder();
    PathSink sink;
    sink.paths = std::move(collection.paths);
    {
        platform::CMailslotServer server(folder_, kShellMailslotName, OnMessage, &sink, OnFailure);
        if (server.Start()) {
            if (collectingHook_)
                collectingHook_();
            server.WaitIdle(timeouts_.shellQuiet);
        }
        server.Stop(timeouts_.stopWait);
    }
    // Released only once the socket is gone: a sender that comes later finds the lock free and
    // starts a collection of its own instead of writing into a socket nobody reads.
    lock.Release();
    collection.paths = std::move(sink.paths);
    return collection;
}

std::vector<std::string> CSingleInstance::CollectShellExtPaths(uint32_t processId)
{
    PathSink sink;
    TellAboutRefusedFolder();
    if (folder_.empty())
        return {};
    platform::CMailslotServer server(folder_, ShellExtMailslotName(processId), OnMessage, &sink, OnFailure);
    if (server.Start()) {
        if (collectingHook_)
            collectingHook_();
        bool first = false;
        {
            std::unique_lock<std::mutex> guard(sink.lock);
            first = sink.arrived.wait_for(guard, std::chrono::milliseconds(timeouts_.firstMessage),
                                          [&sink] { return sink.first; });
        }
        if (first && server.IsRunning())
            server.WaitIdle(timeouts_.shellExtQuiet);
    }
    server.Stop(timeouts_.stopWait);
    return std::move(sink.paths);
}
