#include "platform/FileManager.h"

#include <systemd/sd-bus.h>

#include <time.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <system_error>
#include <thread>

namespace platform {

namespace {

constexpr const char* kService = "org.freedesktop.FileManager1";
constexpr const char* kObject = "/org/freedesktop/FileManager1";
constexpr const char* kInterface = "org.freedesktop.FileManager1";
// A file manager that is started by the call itself may take a few seconds to answer.
constexpr uint64_t kReplyTimeoutUsec = 10'000'000;

// Closed without a flush: once the answer is in, or the call given up, nothing is left worth
// writing, and a bus that reads nothing would hold the flush for its own timeout.
struct BusUnref {
    void operator()(sd_bus* bus) const { sd_bus_close_unref(bus); }
};
struct MessageUnref {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
struct SlotUnref {
    void operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }
};
using Bus = std::unique_ptr<sd_bus, BusUnref>;
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;
using Slot = std::unique_ptr<sd_bus_slot, SlotUnref>;

bool IsUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

uint64_t MonotonicUsec()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1'000'000 + static_cast<uint64_t>(now.tv_nsec) / 1'000;
}

struct CallOutcome {
    bool ended = false;
    bool answered = false;
};

int OnReply(sd_bus_message* reply, void* data, sd_bus_error*)
{
    auto* outcome = static_cast<CallOutcome*>(data);
    outcome->ended = true;
    // The bus reports a timeout, a missing name and a lost connection as error replies too.
    outcome->answered = !sd_bus_message_is_method_error(reply, nullptr);
    return 0;
}

Message MethodCall(sd_bus* bus, const char* method, const std::string& uri)
{
    sd_bus_message* raw = nullptr;
    if (sd_bus_message_new_method_call(bus, &raw, kService, kObject, kInterface, method) < 0)
        return nullptr;
    Message call(raw);
    // Both methods take (as uris, s startup_id): one item, and no start-up notification id.
    if (sd_bus_message_append(call.get(), "ass", 1, uri.c_str(), "") < 0)
        return nullptr;
    return call;
}

// Calls method for the item on the session bus and waits for the answer. The whole exchange,
// from the connection's authentication to the reply, ends within kReplyTimeoutUsec: a bus that
// accepts the connection and then says nothing must not hold the caller.
bool CallSessionBus(const char* method, const std::string& uri)
{
    const uint64_t deadline = MonotonicUsec() + kReplyTimeoutUsec;
    sd_bus* raw = nullptr;
    if (sd_bus_open_user(&raw) < 0)
        return false;
    Bus bus(raw);
    Message call = MethodCall(bus.get(), method, uri);
    if (!call)
        return false;
    CallOutcome outcome;
    sd_bus_slot* rawSlot = nullptr;
    if (sd_bus_call_async(bus.get(), &rawSlot, call.get(), OnReply, &outcome, kReplyTimeoutUsec) < 0)
        return false;
    // Released before outcome, so that no reply can reach it afterwards.
    Slot slot(rawSlot);
    for (;;) {
        const int processed = sd_bus_process(bus.get(), nullptr);
        if (outcome.ended)
            return outcome.answered;
        if (processed < 0)
            return false;
        // Checked after every step, so that a stream of other messages cannot keep it going.
        const uint64_t now = MonotonicUsec();
        if (now >= deadline)
            return false;
        if (processed == 0) {
            const int waited = sd_bus_wait(bus.get(), deadline - now);
            if (waited < 0 && waited != -EINTR)
                return false;
        }
    }
}

void CallFileManager(const char* method, const std::string& absolutePath, FileManagerDone done)
{
    if (!done)
        done = [](bool) {};
    if (absolutePath.empty() || absolutePath[0] != '/') {
        done(false);
        return;
    }
    const std::string uri = FileUri(absolutePath);
    try {
        std::thread([method, uri, done] { done(CallSessionBus(method, uri)); }).detach();
    } catch (const std::system_error&) {
        // No thread to wait on the answer: nobody would ever hear it, so wait here instead.
        done(CallSessionBus(method, uri));
    }
}

} // namespace

std::string FileUri(const std::string& absolutePath)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : absolutePath) {
        if (IsUnreserved(c) || c == '/') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 0xF];
        }
    }
    return uri;
}

void ShowItemInFolder(const std::string& absolutePath, FileManagerDone done)
{
    CallFileManager("ShowItems", absolutePath, std::move(done));
}

void ShowItemProperties(const std::string& absolutePath, FileManagerDone done)
{
    CallFileManager("ShowItemProperties", absolutePath, std::move(done));
}

} // namespace platform
