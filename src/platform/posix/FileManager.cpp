/*
 * Asks the desktop's file manager to show a file or its properties, by having dbus-send call the
 * org.freedesktop.FileManager1 service on the session bus. Both requests share one path that
 * starts the helper and does not wait for it. The done callback, when given, hears true if the
 * helper exits with status 0.
 */
#include "platform/FileManager.h"

#include "platform/ProcessLaunch.h"

namespace platform {

namespace {

bool IsUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// A file manager that is started by the call itself may take a few seconds to answer.
constexpr const char* kReplyTimeout = "--reply-timeout=10000";

void CallFileManager(const char* method, const std::string& absolutePath, FileManagerDone done)
{
    const auto answered = [done](int status) {
        if (done)
            done(status == 0);
    };
    // --print-reply makes dbus-send wait for the answer, and fail when none or an error comes.
    const bool started = !absolutePath.empty() && absolutePath[0] == '/' &&
                         StartHelper("dbus-send",
                                     {"--session", "--print-reply", kReplyTimeout,
                                      "--dest=org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                      std::string("org.freedesktop.FileManager1.") + method,
                                      "array:string:" + FileUri(absolutePath), "string:"},
                                     answered);
    // StartHelper does not call its handler when the start fails, so the refusal is reported here,
    // before the call returns.
    if (!started && done)
        done(false);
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
