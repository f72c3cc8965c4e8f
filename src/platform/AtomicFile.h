#pragma once
// A file replaced whole or not at all: the bytes go to a temporary file beside the target (same
// folder, so that the rename stays on one file system), which is flushed to the disk and renamed
// over the target, and the folder is flushed after it so that the new name survives a crash as
// well. Until the commit the old file stays as it was; a failure at any step, an abandon and the
// destructor remove the temporary file. Bytes may come all at once (Replace) or in pieces as
// they are made (Open, Write, Commit), so that a large document never has to be held in memory.
//
// Every failure gives the errno of the failing step, and ErrorText says which step and why.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// What a symbolic link at the target's name stands for.
enum class AtomicLinks {
    // The name is replaced, a link or anything else there included, as rename does.
    Replace,
    // The file that a link names is replaced and the link kept; a dangling link is replaced.
    // What is not a regular file, there or at the name, is refused as under Refuse.
    Follow,
    // A link (ELOOP) and anything else but a regular file (EISDIR, EINVAL) are refused.
    Refuse,
};

struct AtomicFileOptions {
    // The new file's permission bits are mode, exactly (the umask does not apply).
    static AtomicFileOptions ExactMode(unsigned mode, AtomicLinks links = AtomicLinks::Replace)
    {
        return {links, mode, 0};
    }
    // A new file gets newFileMode less the umask; a regular file that is replaced hands on its
    // permission bits and, where this process may give it, its owner; and a file that the user
    // may not write is not replaced behind their back (EACCES).
    static AtomicFileOptions LikeReplaced(unsigned newFileMode, AtomicLinks links = AtomicLinks::Replace)
    {
        return {links, std::nullopt, newFileMode};
    }

    AtomicLinks links = AtomicLinks::Replace;
    std::optional<unsigned> mode; // ExactMode's; none for LikeReplaced
    unsigned newFileMode = 0666; // LikeReplaced's
};

class CAtomicFile {
public:
    CAtomicFile() = default;
    ~CAtomicFile() { Abandon(); }
    CAtomicFile(const CAtomicFile&) = delete;
    CAtomicFile& operator=(const CAtomicFile&) = delete;

    // Makes the temporary file for path (abandoning one that is open); 0 or the errno.
    int Open(const std::string& path, const AtomicFileOptions& options = {});
    // Appends all of bytes, through interrupted and short writes; 0 or the errno. The first
    // failure removes the temporary file, and every later call returns that failure again.
    int Write(std::string_view bytes);
    // Puts the file in the target's place; 0 or the errno (the target is untouched then, but for
    // a failed flush of the folder, which comes after the rename).
    int Commit();
    // Gives the file up: the temporary file goes, the target stays as it was.
    void Abandon();

    bool IsOpen() const { return fd_ >= 0; }
    // The first failure since Open, 0 without one, and what failed, "<step> <path>: <reason>".
    int Error() const { return error_; }
    const std::string& ErrorText() const { return errorText_; }
    // The temporary file while the file is open; empty otherwise.
    const std::string& TemporaryPath() const { return temporary_; }

    // Open, Write and Commit in one; 0 or the errno.
    static int Replace(const std::string& path, std::string_view content, const AtomicFileOptions& options = {});
    // All of bytes to a descriptor, through interrupted and short writes; 0 or the errno (EIO for
    // a descriptor that takes nothing).
    static int WriteAll(int fd, std::string_view bytes);
    // Whether name is a temporary file's name for a target named targetName (no folder), and the
    // process that made it: ".<targetName>.<process>.<counter>.tmp", the name cut to 200 bytes.
    static bool IsTemporaryName(std::string_view name, std::string_view targetName, pid_t& process);

private:
    int SyncFolder();
    int Fail(const char* step, const std::string& path, int error);

    int fd_ = -1;
    int error_ = 0;
    std::string errorText_;
    std::string target_;
    std::string temporary_;
};

} // namespace platform
