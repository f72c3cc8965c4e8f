/*
 * Asks the file manager to show an item and falls back to opening the folder that holds it. Both
 * commands run through ShowItem and differ only in the platform call they hand it. The path is
 * made absolute first, and the result reaches the callback through whichever step comes last.
 */
#include "app/FileManagerCommands.h"

#include "fs/PathUtils.h"
#include "platform/DesktopOpen.h"
#include "platform/FileManager.h"

#include <unistd.h>

namespace {

using AskFileManager = void (*)(const std::string&, platform::FileManagerDone);

// An empty path comes back empty, and so does a relative one when the current directory cannot be
// read or the two cannot be joined; callers take empty as failure.
std::string AbsolutePath(const std::string& path)
{
    if (path.empty() || IsAbsolutePath(path))
        return path;
    char buffer[kPathBufferSize];
    std::string absolute;
    if (!getcwd(buffer, sizeof buffer) || !ResolvePath(buffer, path, absolute))
        return std::string();
    return absolute;
}

// The file manager's own view, else its folder through the default handler.
void ShowItem(const std::string& path, AskFileManager ask, FileCommandDone done)
{
    // Calling an empty std::function throws, so a missing callback is replaced by one that does
    // nothing.
    if (!done)
        done = [](bool) {};
    std::string item = AbsolutePath(path);
    if (item.empty()) {
        done(false);
        return;
    }
    RemoveTrailingSlash(item);
    // Captured by value: the answer may come after ShowItem has returned, when its locals are
    // gone.
    ask(item, [item, done](bool answered) {
        if (answered) {
            done(true);
            return;
        }
        const std::string folder = ContainingFolder(item);
        if (folder.empty())
            done(false);
        else
            platform::OpenWithDefaultHandler(folder, done);
    });
}

} // namespace

std::string ContainingFolder(const std::string& path)
{
    std::string item = AbsolutePath(path);
    // Without this, "/a/b/c/" would yield itself as its folder instead of "/a/b/".
    RemoveTrailingSlash(item);
    std::string folder;
    if (item == "/" || !ExtractDirectory(item, folder))
        return std::string();
    return folder;
}

void ShowFileProperties(const std::string& path, FileCommandDone done)
{
    ShowItem(path, platform::ShowItemProperties, std::move(done));
}

void OpenFileLocation(const std::string& path, FileCommandDone done)
{
    ShowItem(path, platform::ShowItemInFolder, std::move(done));
}
