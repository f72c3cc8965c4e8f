#pragma once
// The one record of user options, shared by reference between the main window, the analysis
// jobs and the option dialogs. Only Load and Save touch the options file.

#include "settings/IniFile.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

class AppOptions {
public:
    // The options file's only section.
    static constexpr const char* kSection = "Vemorin";
    // Loaded string values are cut to this many characters.
    static constexpr std::size_t kMaxStringLength = 511;
    static constexpr std::size_t kReportPeResourceTypeCount = 15;

    // The defaults, except that the editors start empty: their defaults come in through Load,
    // which every start runs.
    AppOptions();
    virtual ~AppOptions() = default;
    AppOptions(const AppOptions&) = default;
    AppOptions& operator=(const AppOptions&) = default;
    bool operator==(const AppOptions&) const = default;

    // Reads every key, creating the file when it is missing and createIfMissing is set (runs
    // that will not save the options leave no file behind); a missing key keeps its default.
    int Load(const std::string& filePath, bool createIfMissing = true);
    // Reads every key as Load does, for a program that only borrows the options: nothing is
    // created, changed or removed. Loaded, or Missing or Failed (not a regular file, a link,
    // larger than CIniFile::kMaxFileBytes, unreadable) with every field left as it was.
    CIniFile::LoadResult Read(const std::string& filePath);
    // Writes every key into the section, in the file order, replacing the file once. 1 when every
    // key is in the file; 0 otherwise, with the cause (an errno value) in *error when given.
    int Save(const std::string& filePath, int* error = nullptr) const;

    // The kinds of the PE resource report switches, their keys without "ReportPeResource", in
    // file order; code that parses kinds (the command line's) needs no more than this.
    static constexpr std::array<std::string_view, 18> kReportPeResourceKinds = {
        "Version", "Manifest", "Unknown", "Icon",   "Cursor",      "AnimatedIcon", "AnimatedIconCursor",
        "Menu",    "Dialog",   "String",  "Font",   "Accelerator", "MessageTable", "Html",
        "Ribbon",  "Registry", "MUI",     "TypeLib"};
    // The switch of a kind, its name compared ignoring ASCII case; null for no such kind.
    int* ReportPeResourceSwitch(std::string_view kind);

    // The switches from ReportPeResourceIcon to ReportPeResourceTypeLib by index, in field
    // order, for dialogs that bind check boxes by index; null for an index out of range.
    int* ReportPeResourceType(std::size_t index);
    const int* ReportPeResourceType(std::size_t index) const;

    std::string Database;
    int IncludeSubDirectories;
    int EnableFolderExclusionFilters;
    std::string FolderExclusionFilters;
    int IncludePeResources;
    std::string TextEditor;
    std::string HexEditor;
    int EnableShellIntegration;
    int DisplayAllMatch;
    int ReportPeResourceUnknown;
    int ReportPeResourceVersion;
    int ReportPeResourceManifest;
    int ReportPeResourceIcon;
    int ReportPeResourceCursor;
    int ReportPeResourceAnimatedIcon;
    int ReportPeResourceAnimatedIconCursor;
    int ReportPeResourceMenu;
    int ReportPeResourceDialog;
    int ReportPeResourceString;
    int ReportPeResourceFont;
    int ReportPeResourceAccelerator;
    int ReportPeResourceMessageTable;
    int ReportPeResourceHtml;
    int ReportPeResourceRibbon;
    int ReportPeResourceRegistry;
    int ReportPeResourceMUI;
    int ReportPeResourceTypeLib;
    // Archives and compressed files are entered and their members identified (toolbar check
    // button), within what one file's archives may expand to: members, and decoded megabytes.
    int LookInsideArchives;
    int ArchiveMaxMembers;
    int ArchiveMaxMegabytes;
    // Texts are read to their end and checked (encoding, NULs, line endings, longest line).
    int CheckWholeText;
};

// Editors found on Debian desktops: the GNOME text editor and GHex. Like every editor command,
// they may use $VAR and ${VAR}, which are expanded when the editor is started.
inline constexpr const char* kDefaultTextEditor = "/usr/bin/gnome-text-editor";
inline constexpr const char* kDefaultHexEditor = "/usr/bin/ghex";

// The executable's path with its extension replaced by "ini", or ".ini" appended when it has
// none: build/bin/vemorin uses build/bin/vemorin.ini, as long as the folder and the file are the
// user's alone (platform/UserFolders.h). Otherwise (a system-wide installation, a folder others
// may write) $XDG_CONFIG_HOME/vemorin/<name>.ini, by default under ~/.config; empty when the
// user has no home folder either, and the options then stay in memory.
std::string GetOptionsFilePath(const std::string& modulePath);
std::string GetOptionsFilePath();
