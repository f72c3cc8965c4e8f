#include "platform/FileManager.h"

#include "platform/ProcessLaunch.h"

namespace platform {

namespace {

bool IsUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// A file manager that is started by the call itself may take a few seconds to answer.
constexpr const char* kReplyTimeout = "--reply-timeout=10000";

bool CallFileManager(const char* method, const std::string& absolutePath)
{
    if (absolutePath.empty() || absolutePath[0] != '/')
        return false;
    // --print-reply makes dbus-send wait for the answer, and fail when none or an error comes.
    return RunProcess("dbus-send", {"--session", "--print-reply", kReplyTimeout,
                                    "--dest=org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                    std::string("org.freedesktop.FileManager1.") + method,
                                    "array:string:" + FileUri(absolutePath), "string:"}) == 0;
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

bool ShowItemInFolder(const std::string& absolutePath)
{
    return CallFileManager("ShowItems", absolutePath);
}

bool ShowItemProperties(const std::string& absolutePath)
{
    return CallFileManager("ShowItemProperties", absolutePath);
}

} // namespace platform
