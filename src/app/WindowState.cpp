#include "app/WindowState.h"

#include "fs/PathUtils.h"
#include "platform/UserFolders.h"
#include "settings/IniFile.h"

#include <cerrno>
#include <optional>

namespace {

// Only the two values this program writes read back; anything else is damage.
std::optional<bool> ReadFlag(const CIniFile& file, const char* key)
{
    const std::string* value = file.FindValue(CWindowState::kSection, key);
    if (!value)
        return std::nullopt;
    if (*value == "1")
        return true;
    if (*value == "0")
        return false;
    return std::nullopt;
}

} // namespace

std::string CWindowState::DefaultPath()
{
    const std::string folder = platform::UserStateFolder();
    return folder.empty() ? folder : folder + kFileName;
}

CWindowState::CWindowState(std::string path) : path_(std::move(path))
{ }

bool CWindowState::Load()
{
    if (path_.empty())
        return false;
    CIniFile file;
    if (file.Load(path_) != CIniFile::LoadResult::Loaded)
        return false;
    if (const std::optional<bool> shown = ReadFlag(file, kMenuBarKey))
        menuBarShown_ = *shown;
    return true;
}

bool CWindowState::Save() const
{
    if (path_.empty()) {
        errno = ENOENT;
        return false;
    }
    // The keys of a later version stay; a file that can not be read is replaced by a new one.
    CIniFile file(IniEncoding::Utf8);
    if (file.Load(path_) == CIniFile::LoadResult::Failed) {
        if (errno == ELOOP || errno == EISDIR)
            return false; // a link or a folder in the file's place is not written over
        file = CIniFile(IniEncoding::Utf8);
    }
    if (!CreateFileDirectory(path_))
        return false;
    file.SetValue(kSection, kMenuBarKey, menuBarShown_ ? "1" : "0");
    return file.Save(path_);
}
