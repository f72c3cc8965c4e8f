#pragma once
// The latest status text of the worker threads on its way to the interface thread. Workers
// announce every file; only the newest text is worth the trip, so one trip at a time is posted
// and it shows whatever text is newest when it arrives.

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

class QObject;

class CStatusTextRelay {
public:
    using Show = std::function<void(const std::string& text)>;

    // The receiver's thread runs show; the receiver must outlive the relay.
    CStatusTextRelay(QObject& receiver, Show show);

    // From any thread: the text replaces one not shown yet.
    void Post(const std::string& text);
    // A text set on the receiver's thread is newer than any on the way: that one is dropped.
    void Drop();

private:
    void Flush();

    QObject& receiver_;
    const Show show_;
    std::mutex mutex_;
    std::optional<std::string> pending_;
    std::atomic<bool> posted_{false};
};
