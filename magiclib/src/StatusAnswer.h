#pragma once
// What libmagic answers for an item from its name and status alone, the way its file-system
// test does, so that the library gives the same answers without ever opening such an item:
// folders, links, devices, FIFOs, sockets and empty files. Set-id bits put words in front of
// the answer of a file that is read, and an item that cannot be opened gets libmagic's text.
// All texts are unescaped, as libmagic prints them before its printable step.

#include <sys/stat.h>

#include <optional>
#include <string>

namespace lm64 {

struct StatusAnswer {
    std::string description; // the set-id words included
    std::string mimeType; // "inode/..."
    bool brokenLink = false; // libmagic then prints no MIME encoding, and prose in every mode
    // The answer under the cookie's flags; "" when libmagic prints nothing.
    std::string Text(int flags) const;
};

// Null for a regular file with content, which is read. path: as given, for a link's target.
std::optional<StatusAnswer> AnswerFromStatus(const std::string& path, const struct stat& st);
// "setuid", "setgid" and "sticky", joined as libmagic joins them; "" for none.
std::string SetIdWords(mode_t mode);
// An item that could not be looked at, or a file that could not be opened for reading.
std::string CannotOpen(const std::string& path, int error);
std::string Unreadable(const std::string& path, mode_t mode);

} // namespace lm64
