/*
 * Judges database paths by their status, without opening a file, and words the message for the
 * first one refused. CheckSources takes a single file or goes through a folder one level deep, and
 * passes each file to CheckSourceFile. CheckCompiledFile makes no system call: it judges a size
 * and type that its caller has already read.
 */
#include "SourceCheck.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace lm64 {
namespace {

std::string Quoted(const std::string& path)
{
    return "`" + path + "'";
}

bool CheckSourceFile(const std::string& path, std::string& error)
{
    struct stat st { };
    if (stat(path.c_str(), &st) != 0) {
        error = "cannot read magic source " + Quoted(path) + " (" + std::strerror(errno) + ")";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "magic source " + Quoted(path) + " is not a regular file";
        return false;
    }
    // The limit itself is allowed: 16777216 bytes pass, one more is refused.
    if (st.st_size > kLargestSourceFile) {
        error = "magic source " + Quoted(path) + " is larger than 16 MiB";
        return false;
    }
    return true;
}

} // namespace

bool CheckSources(const std::string& root, std::string& error)
{
    struct stat st { };
    if (stat(root.c_str(), &st) != 0) {
        error = "cannot read magic database " + Quoted(root) + " (" + std::strerror(errno) + ")";
        return false;
    }
    if (S_ISREG(st.st_mode))
        return CheckSourceFile(root, error);
    if (!S_ISDIR(st.st_mode)) {
        error = "magic database " + Quoted(root) + " is neither a folder nor a regular file";
        return false;
    }
    DIR* dir = opendir(root.c_str());
    if (!dir) {
        error = "cannot read magic database " + Quoted(root) + " (" + std::strerror(errno) + ")";
        return false;
    }
    bool ok = true;
    while (dirent* e = readdir(dir)) {
        // Skipping names with a dot also skips "." and "..", which would fail as folders. Any
        // other subfolder makes the whole folder fail.
        if (e->d_name[0] != '.' && !CheckSourceFile(root + "/" + e->d_name, error)) {
            ok = false;
            // Leaves the loop instead of returning, so that closedir still runs.
            break;
        }
    }
    closedir(dir);
    return ok;
}

// Taking plain values lets a caller apply the same test to a path and again to the opened
// descriptor.
bool CheckCompiledFile(const std::string& path, int64_t size, bool regular, std::string& error)
{
    if (!regular) {
        error = "compiled magic database " + Quoted(path) + " is not a regular file";
        return false;
    }
    if (size > kLargestCompiledFile) {
        error = "compiled magic database " + Quoted(path) + " is larger than 256 MiB";
        return false;
    }
    return true;
}

} // namespace lm64
