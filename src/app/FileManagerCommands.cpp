#include "app/FileManagerCommands.h"

#include "fs/PathUtils.h"
#include "platform/DesktopOpen.h"
#include "platform/FileManager.h"
#include "support/ErrorReport.h"

#include <unistd.h>

namespace {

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
bool ShowItem(const std::string& path, bool (*ask)(const std::string&))
{
    const std::string absolute = AbsolutePath(path);
    if (absolute.empty())
        return false;
    std::string item = absolute;
    RemoveTrailingSlash(item);
    if (ask(item))
        return true;
    const std::string folder = ContainingFolder(item);
    return !folder.empty() && platform::OpenWithDefaultHandler(folder);
}

} // namespace

std::string ContainingFolder(const std::string& path)
{
    std::string item = AbsolutePath(path);
    RemoveTrailingSlash(item);
    std::string folder;
    if (item == "/" || !ExtractDirectory(item, folder))
        return std::string();
    return folder;
}

int ShowFileProperties(const std::string& path, PromptOwner owner)
{
    if (ShowItem(path, platform::ShowItemProperties))
        return 1;
    ShowErrorBox(owner, "Can't display properties");
    return 0;
}

int OpenFileLocation(const std::string& path, PromptOwner owner)
{
    if (ShowItem(path, platform::ShowItemInFolder))
        return 1;
    ShowErrorBox(owner, "Error opening file location");
    return 0;
}
