/*
 * Drives defaults, loading, saving and the lookup of report switches from one table that ties a
 * key name to a string or integer member. The constructor copies the table's defaults into the
 * object, Load and Read run the table through a CIniSettings store into the fields, and Save runs
 * it the other way. A second table maps an index to a report switch. GetOptionsFilePath works
 * apart from this and decides where the options file lies: beside the program or in the user's
 * configuration folder.
 */
#include "settings/AppOptions.h"

#include "fs/InstallLayout.h"
#include "fs/PathUtils.h"
#include "platform/UserFolders.h"
#include "settings/IniSettings.h"

#include <strings.h>

namespace {

// One key of the options file: a string or an integer field with its default.
struct OptionKey {
    // The key in the file is the member's own name, so renaming a member makes files already
    // written fall back to the default.
    const char* name;
    // Exactly one of text and number is set, and code that walks the table tells the kind of
    // option by testing text for null.
    std::string AppOptions::*text;
    int AppOptions::*number;
    const char* textDefault;
    int numberDefault;
};

#define TEXT_OPTION(field, value)                                                                                      \
    OptionKey                                                                                                          \
    {                                                                                                                  \
#field, &AppOptions::field, nullptr, value, 0                                                                  \
    }
#define INT_OPTION(field, value)                                                                                       \
    OptionKey                                                                                                          \
    {                                                                                                                  \
#field, nullptr, &AppOptions::field, nullptr, value                                                            \
    }

// In file order, which is also the order of the keys in a newly written file.
constexpr OptionKey kOptionKeys[] = {
    TEXT_OPTION(Database, "magic"),
    INT_OPTION(IncludeSubDirectories, 1),
    INT_OPTION(EnableFolderExclusionFilters, 0),
    TEXT_OPTION(FolderExclusionFilters, ""),
    INT_OPTION(IncludePeResources, 0),
    INT_OPTION(DisplayAllMatch, 0),
    TEXT_OPTION(TextEditor, kDefaultTextEditor),
    TEXT_OPTION(HexEditor, kDefaultHexEditor),
    INT_OPTION(EnableShellIntegration, 0),
    INT_OPTION(ReportPeResourceVersion, 0),
    INT_OPTION(ReportPeResourceManifest, 0),
    INT_OPTION(ReportPeResourceUnknown, 1),
    INT_OPTION(ReportPeResourceIcon, 1),
    INT_OPTION(ReportPeResourceCursor, 1),
    INT_OPTION(ReportPeResourceAnimatedIcon, 1),
    INT_OPTION(ReportPeResourceAnimatedIconCursor, 1),
    INT_OPTION(ReportPeResourceMenu, 1),
    INT_OPTION(ReportPeResourceDialog, 1),
    INT_OPTION(ReportPeResourceString, 1),
    INT_OPTION(ReportPeResourceFont, 1),
    INT_OPTION(ReportPeResourceAccelerator, 1),
    INT_OPTION(ReportPeResourceMessageTable, 1),
    INT_OPTION(ReportPeResourceHtml, 1),
    INT_OPTION(ReportPeResourceRibbon, 1),
    INT_OPTION(ReportPeResourceRegistry, 1),
    INT_OPTION(ReportPeResourceMUI, 1),
    INT_OPTION(ReportPeResourceTypeLib, 1),
    INT_OPTION(LookInsideArchives, 0),
    INT_OPTION(ArchiveMaxMembers, 100000),
    INT_OPTION(ArchiveMaxMegabytes, 1024),
    INT_OPTION(CheckWholeText, 0),
};

#undef TEXT_OPTION
#undef INT_OPTION

// Kept apart from kOptionKeys because the index counts from the icon: 0 is ReportPeResourceIcon,
// 14 is ReportPeResourceTypeLib, and Version, Manifest and Unknown have no index. Moving an entry
// would rebind the check boxes that use these numbers.
constexpr int AppOptions::*kReportPeResourceTypes[AppOptions::kReportPeResourceTypeCount] = {
    &AppOptions::ReportPeResourceIcon,         &AppOptions::ReportPeResourceCursor,
    &AppOptions::ReportPeResourceAnimatedIcon, &AppOptions::ReportPeResourceAnimatedIconCursor,
    &AppOptions::ReportPeResourceMenu,         &AppOptions::ReportPeResourceDialog,
    &AppOptions::ReportPeResourceString,       &AppOptions::ReportPeResourceFont,
    &AppOptions::ReportPeResourceAccelerator,  &AppOptions::ReportPeResourceMessageTable,
    &AppOptions::ReportPeResourceHtml,         &AppOptions::ReportPeResourceRibbon,
    &AppOptions::ReportPeResourceRegistry,     &AppOptions::ReportPeResourceMUI,
    &AppOptions::ReportPeResourceTypeLib,
};

constexpr std::string_view kReportPrefix = "ReportPeResource";

// The number test keeps string options out, since the caller dereferences key.number.
// IncludePeResources does not start with the prefix and so is not a switch.
bool IsReportSwitch(const OptionKey& key)
{
    return key.number && std::string_view(key.name).starts_with(kReportPrefix);
}

// The sizes must match first: strncasecmp is bounded by a's size and would otherwise take "Icon"
// for equal to "IconX", or read past a shorter b.
bool SameKind(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

void ReadKeys(AppOptions& options, const CIniSettings& store)
{
    for (const OptionKey& key : kOptionKeys) {
        if (key.text) {
            // The result is not looked at: a longer value arrives cut, which is what we want.
            store.ReadSectionString(AppOptions::kSection, key.name, key.textDefault, options.*key.text,
                                    AppOptions::kMaxStringLength + 1);
        } else {
            store.ReadSectionInt(AppOptions::kSection, key.name, key.numberDefault, options.*key.number);
        }
    }
}

// A dot counts as an extension only when it follows the last slash: "bin/tool.exe" becomes
// "bin/tool.ini", while "app.d/tool" has its dot in the folder and becomes "app.d/tool.ini".
std::string WithIniExtension(const std::string& path)
{
    std::size_t dot = path.rfind('.');
    std::size_t slash = path.rfind('/');
    bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return hasExtension ? path.substr(0, dot + 1) + "ini" : path + ".ini";
}

} // namespace

AppOptions::AppOptions()
{
    for (const OptionKey& key : kOptionKeys) {
        if (key.text)
            this->*key.text = key.textDefault;
        else
            this->*key.number = key.numberDefault;
    }
    // Must come after the loop, which has just given both their table defaults.
    TextEditor.clear();
    HexEditor.clear();
}

int AppOptions::Load(const std::string& filePath, bool createIfMissing)
{
    // Clears temporaries of interrupted saves before the store opens the file. Read leaves this
    // step out because it must not remove anything.
    CIniFile::RemoveLeftoverTemporaries(filePath);
    CIniSettings store(filePath, createIfMissing);
    store.SetSectionName(kSection);
    ReadKeys(*this, store);
    return 1;
}

CIniFile::LoadResult AppOptions::Read(const std::string& filePath)
{
    // The store gives defaults for a file it cannot read; only a file that loads is read.
    const CIniFile::LoadResult result = CIniFile().Load(filePath);
    if (result == CIniFile::LoadResult::Loaded) {
        CIniSettings store(filePath, false);
        store.SetSectionName(kSection);
        ReadKeys(*this, store);
    }
    return result;
}

int AppOptions::Save(const std::string& filePath, int* error) const
{
    CIniSettings store(filePath);
    store.SetSectionName(kSection);
    store.BeginWrites();
    bool written = true;
    for (const OptionKey& key : kOptionKeys) {
        // The write call stands left of &&, so it runs even after an earlier key failed; with the
        // operands swapped, the first failure would skip the remaining keys.
        if (key.text)
            written = store.WriteSectionString(kSection, key.name, this->*key.text) && written;
        else
            written = store.WriteSectionInt(kSection, key.name, this->*key.number) && written;
    }
    // Also when a write failed: the keys that could be written are kept.
    written = store.CommitWrites() && written;
    if (error)
        *error = written ? 0 : store.LastError();
    return written ? 1 : 0;
}

int* AppOptions::ReportPeResourceType(std::size_t index)
{
    // The index is unsigned, so a negative int from a caller converts to a huge value and gives
    // null as well.
    return index < kReportPeResourceTypeCount ? &(this->*kReportPeResourceTypes[index]) : nullptr;
}

const int* AppOptions::ReportPeResourceType(std::size_t index) const
{
    return index < kReportPeResourceTypeCount ? &(this->*kReportPeResourceTypes[index]) : nullptr;
}

// The whole rest of the key after the prefix must match, so "icon" finds ReportPeResourceIcon and
// not ReportPeResourceAnimatedIcon. The pointer leads into this object and is valid as long as it
// lives.
int* AppOptions::ReportPeResourceSwitch(std::string_view kind)
{
    for (const OptionKey& key : kOptionKeys)
        if (IsReportSwitch(key) && SameKind(std::string_view(key.name).substr(kReportPrefix.size()), kind))
            return &(this->*key.number);
    return nullptr;
}

std::string GetOptionsFilePath(const std::string& modulePath)
{
    const std::string nextToProgram = WithIniExtension(modulePath.empty() ? "vemorin" : modulePath);
    // An installed program's folder is the system's, even for root: its options are the user's.
    std::string directory;
    // Needs directory to be a literal prefix of nextToProgram, because its length is what gets cut
    // off before the configuration folder is put in front. Without a configuration folder, the
    // choice falls through to PrivateFileLocation.
    if (ExtractDirectory(nextToProgram, directory) && IsInstalledProgram(directory)) {
        const std::string folder = platform::UserConfigFolder();
        if (!folder.empty())
            return folder + nextToProgram.substr(directory.size());
    }
    return platform::PrivateFileLocation(nextToProgram, platform::UserConfigFolder());
}

std::string GetOptionsFilePath()
{
    return GetOptionsFilePath(GetModulePath());
}
