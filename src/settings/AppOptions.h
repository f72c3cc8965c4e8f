#pragma once
// The one record of user options, shared by reference between the main window, the analysis
// jobs and the option dialogs. Only Load and Save touch the options file.

#include <cstddef>
#include <string>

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
    // Writes every key into the section, in the file order, replacing the file once. 1 when every
    // key is in the file; 0 otherwise, with the cause (an errno value) in *error when given.
    int Save(const std::string& filePath, int* error = nullptr) const;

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
