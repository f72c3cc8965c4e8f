/*
 * Keeps the main window's look between runs by moving it between the fields of one object and one
 * section of an INI file. Load reads each key through helpers that return nothing for a value that
 * is absent or malformed, and then the field keeps what it held. Save starts from the file's
 * present content, sets the keys it has values for and writes the result back. The window's code
 * therefore calls Load before it reads the fields, and the setters before Save.
 */
#include "app/WindowState.h"

#include "fs/PathUtils.h"
#include "platform/UserFolders.h"
#include "settings/IniFile.h"

#include <cerrno>
#include <charconv>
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

// Comma-separated numbers from 0 to the bound; one that does not read makes the whole value damaged.
std::optional<std::vector<int>> ReadNumbers(const CIniFile& file, const char* key, int lowest)
{
    const std::string* value = file.FindValue(CWindowState::kSection, key);
    if (!value || value->empty())
        return std::nullopt;
    std::vector<int> numbers;
    const char* at = value->data();
    const char* end = at + value->size();
    while (true) {
        // Checked before parsing, so 64 numbers pass and a 65th refuses the whole value, which
        // also limits what a damaged file can make this list hold.
        if (numbers.size() == CWindowState::kMaximumSizes)
            return std::nullopt;
        int number = 0;
        const std::from_chars_result read = std::from_chars(at, end, number);
        // from_chars skips no blanks and reports a number too large for int as an error, so "10,
        // 20" is refused at the blank.
        if (read.ec != std::errc() || read.ptr == at || number < lowest || number > CWindowState::kMaximumExtent)
            return std::nullopt;
        numbers.push_back(number);
        at = read.ptr;
        if (at == end)
            return numbers;
        // A comma must be followed by another number: "10,20" ends after 20 and gives two numbers,
        // while "10,20," gives none.
        if (*at != ',' || ++at == end)
            return std::nullopt;
    }
}

std::string WriteNumbers(const std::vector<int>& numbers)
{
    std::string text;
    for (int number : numbers) {
        if (!text.empty())
            text += ',';
        text += std::to_string(number);
    }
    return text;
}

// The position may be negative but the size may not be zero or less: "-50,0,800,600" is a frame,
// "0,0,0,600" is none.
std::optional<CWindowState::Geometry> ReadGeometry(const CIniFile& file)
{
    const std::optional<std::vector<int>> numbers = ReadNumbers(file, CWindowState::kGeometryKey,
                                                                -CWindowState::kMaximumExtent);
    if (!numbers || numbers->size() != 4 || (*numbers)[2] <= 0 || (*numbers)[3] <= 0)
        return std::nullopt;
    return CWindowState::Geometry{(*numbers)[0], (*numbers)[1], (*numbers)[2], (*numbers)[3]};
}

} // namespace

std::string CWindowState::DefaultPath()
{
    const std::string folder = platform::UserStateFolder();
    // Joined without a separator, so the folder has to end in "/".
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
    if (const std::optional<Geometry> geometry = ReadGeometry(file))
        geometry_ = geometry;
    if (const std::optional<bool> maximised = ReadFlag(file, kMaximisedKey))
        maximised_ = *maximised;
    if (std::optional<std::vector<int>> widths = ReadNumbers(file, kColumnWidthsKey, 0))
        columnWidths_ = std::move(*widths);
    // The split needs exactly two heights; a list of any other length is ignored.
    if (std::optional<std::vector<int>> sizes = ReadNumbers(file, kSplitterKey, 0); sizes && sizes->size() == 2)
        splitterSizes_ = std::move(*sizes);
    if (const std::optional<bool> shown = ReadFlag(file, kRulePaneKey))
        rulePaneShown_ = *shown;
    return true;
}

bool CWindowState::Save() const
{
    if (path_.empty()) {
        // No system call has failed here, so errno is set by hand for the caller to report.
        errno = ENOENT;
        return false;
    }
    // The keys of a later version stay; a file that can not be read is replaced by a new one.
    CIniFile file(IniEncoding::Utf8);
    if (file.Load(path_) == CIniFile::LoadResult::Failed) {
        // errno still holds the cause from Load; a call placed in between could change it.
        if (errno == ELOOP || errno == EISDIR)
            return false; // a link or a folder in the file's place is not written over
        file = CIniFile(IniEncoding::Utf8);
    }
    if (!CreateFileDirectory(path_))
        return false;
    file.SetValue(kSection, kMenuBarKey, menuBarShown_ ? "1" : "0");
    // The layout's values go in once a window was kept, each flag with the value it qualifies.
    if (geometry_) {
        file.SetValue(kSection, kGeometryKey,
                      WriteNumbers({geometry_->x, geometry_->y, geometry_->width, geometry_->height}));
        file.SetValue(kSection, kMaximisedKey, maximised_ ? "1" : "0");
    }
    // With no widths set, a ColumnWidths key already in the file stays as it was.
    if (!columnWidths_.empty())
        file.SetValue(kSection, kColumnWidthsKey, WriteNumbers(columnWidths_));
    if (splitterSizes_.size() == 2) {
        file.SetValue(kSection, kSplitterKey, WriteNumbers(splitterSizes_));
        file.SetValue(kSection, kRulePaneKey, rulePaneShown_ ? "1" : "0");
    }
    return file.Save(path_);
}
