/*
 * Turns a stat result into a description and a MIME type, without reading file content.
 * AnswerFromStatus picks the case by file type and builds most answers through Kind, which puts
 * the set-id words in front; links go through Link, which looks at the target too. Text later
 * picks which part of a stored answer to print for the given flags.
 */
#include "StatusAnswer.h"

#include "RealMagic.h"

#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace lm64 {
namespace {

StatusAnswer Kind(mode_t mode, const std::string& what, const char* inode)
{
    // A folder with mode 01777 gives "sticky, directory"; the MIME type never carries these words.
    const std::string words = SetIdWords(mode);
    return {words.empty() ? what : words + ", " + what, std::string("inode/") + inode, false};
}

std::string Device(const char* kind, const struct stat& st)
{
    return std::string(kind) + " special (" + std::to_string(major(st.st_rdev)) + "/" +
           std::to_string(minor(st.st_rdev)) + ")";
}

StatusAnswer Link(const std::string& path, const struct stat& st)
{
    char target[PATH_MAX];
    // readlink adds no terminating NUL, so the string below is built from the returned length.
    const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    if (n <= 0)
        return Kind(st.st_mode, "unreadable symlink `" + path + "' (" + std::strerror(errno) + ")", "symlink");
    const std::string to(target, static_cast<size_t>(n));
    struct stat followed { };
    // stat follows the link where readlink did not, so any failure, a loop of links included,
    // counts as broken.
    if (stat(path.c_str(), &followed) != 0)
        return {"broken symbolic link to " + to, "inode/symlink", true};
    return Kind(st.st_mode, "symbolic link to " + to, "symlink");
}

} // namespace

std::string StatusAnswer::Text(int flags) const
{
    const bool type = (flags & kMimeType) != 0, encoding = (flags & kMimeEncoding) != 0;
    // A broken link has no encoding part: both flags together give just "inode/symlink", the
    // encoding flag alone gives "". Other items give "inode/fifo; charset=binary" for both.
    if (brokenLink && (type || encoding))
        return type ? mimeType : "";
    if (type || encoding)
        return (type ? mimeType : "") + (type && encoding ? "; charset=" : "") + (encoding ? "binary" : "");
    // libmagic's file-system test is silent in these modes; it falls back to its default words.
    if (!brokenLink && (flags & kApple))
        return "UNKNUNKN";
    if (!brokenLink && (flags & kExtension))
        return "???";
    return description;
}

// st must describe the item itself, as lstat fills it, or the link case is never reached.
std::optional<StatusAnswer> AnswerFromStatus(const std::string& path, const struct stat& st)
{
    switch (st.st_mode & S_IFMT) {
    case S_IFDIR: return Kind(st.st_mode, "directory", "directory");
    case S_IFCHR: return Kind(st.st_mode, Device("character", st), "chardevice");
    case S_IFBLK: return Kind(st.st_mode, Device("block", st), "blockdevice");
    case S_IFIFO: return Kind(st.st_mode, "fifo (named pipe)", "fifo");
    case S_IFSOCK: return Kind(st.st_mode, "socket", "socket");
    case S_IFLNK: return Link(path, st);
    case S_IFREG:
        if (st.st_size == 0)
            return Kind(st.st_mode, "empty", "x-empty");
        return std::nullopt;
    default:
        char text[32];
        // The whole mode is printed in octal, permission bits included.
        std::snprintf(text, sizeof text, "invalid mode 0%o", static_cast<unsigned>(st.st_mode));
        return Kind(st.st_mode, text, "unknown");
    }
}

std::string SetIdWords(mode_t mode)
{
    std::string words;
    // The order here fixes the order of the words: mode 06755 gives "setuid, setgid".
    for (const auto& [bit, word] : {std::pair{S_ISUID, "setuid"}, {S_ISGID, "setgid"}, {S_ISVTX, "sticky"}})
        if (mode & bit)
            words += (words.empty() ? "" : ", ") + std::string(word);
    return words;
}

std::string CannotOpen(const std::string& path, int error)
{
    return "cannot open `" + path + "' (" + std::strerror(error) + ")";
}

// Read permission is not tested here; the caller has already found it missing. A regular file that
// may only be written gives "writable, regular file, no read permission".
std::string Unreadable(const std::string& path, mode_t mode)
{
    std::string text;
    if (access(path.c_str(), W_OK) == 0)
        text += "writable, ";
    if (access(path.c_str(), X_OK) == 0)
        text += "executable, ";
    if (S_ISREG(mode))
        text += "regular file, ";
    return text + "no read permission";
}

} // namespace lm64
