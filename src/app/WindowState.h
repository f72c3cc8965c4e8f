#pragma once
// How the main window looked when the user left it, kept apart from the options (which say what
// the program does): a small INI file of its own, "window.ini" in the user's state folder
// ("$XDG_STATE_HOME/vemorin/", else "~/.local/state/vemorin/"), section "Window".
//
// The layout kept: the menu bar's visibility, the window's frame and whether it was maximised,
// the results list's column widths, the split between the list and the rule pane and whether
// the pane shows.
//
// Each value has a default that a missing, unreadable or damaged file, or a value that does not
// read back, leaves in place: a broken state file costs the user a look, never the start. A value
// is one key of the section; another value is one more field, its key and its two lines in Load
// and Save. The file is read and written through CIniFile: never through a link in its place,
// replaced as a whole, and with the keys it holds but this program does not know kept.

#include <optional>
#include <string>
#include <vector>

class CWindowState {
public:
    static constexpr const char* kFileName = "window.ini";
    static constexpr const char* kSection = "Window";
    static constexpr const char* kMenuBarKey = "MenuBar";
    static constexpr const char* kGeometryKey = "Geometry";
    static constexpr const char* kMaximisedKey = "Maximised";
    static constexpr const char* kColumnWidthsKey = "ColumnWidths";
    static constexpr const char* kSplitterKey = "Splitter";
    static constexpr const char* kRulePaneKey = "RulePane";
    // Bounds of every number kept: a value past them is damage, not a layout.
    static constexpr int kMaximumExtent = 100000;
    static constexpr size_t kMaximumSizes = 64;

    // The normal (not maximised) frame of the window, in screen pixels: "x,y,width,height".
    struct Geometry {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        bool operator==(const Geometry&) const = default;
    };

    // The file in the user's state folder; empty when the user has no home folder.
    static std::string DefaultPath();

    // An empty path keeps the defaults and saves nothing.
    explicit CWindowState(std::string path);

    const std::string& Path() const { return path_; }

    // True when the file was read; every value it lacks or holds damaged keeps its default.
    bool Load();
    // Writes every value, creating the folder; false with the cause in errno.
    bool Save() const;

    bool MenuBarShown() const { return menuBarShown_; }
    void SetMenuBarShown(bool shown) { menuBarShown_ = shown; }

    // None until a window was kept: the window then opens at a size of the screen's.
    const std::optional<Geometry>& WindowGeometry() const { return geometry_; }
    void SetWindowGeometry(const std::optional<Geometry>& geometry) { geometry_ = geometry; }
    bool Maximised() const { return maximised_; }
    void SetMaximised(bool maximised) { maximised_ = maximised; }
    // The results list's column widths in column order; empty keeps the program's widths.
    const std::vector<int>& ColumnWidths() const { return columnWidths_; }
    void SetColumnWidths(std::vector<int> widths) { columnWidths_ = std::move(widths); }
    // The list's and the rule pane's heights, the pane's as it was last shown; empty keeps
    // the program's split.
    const std::vector<int>& SplitterSizes() const { return splitterSizes_; }
    void SetSplitterSizes(std::vector<int> sizes) { splitterSizes_ = std::move(sizes); }
    bool RulePaneShown() const { return rulePaneShown_; }
    void SetRulePaneShown(bool shown) { rulePaneShown_ = shown; }

private:
    std::string path_;
    bool menuBarShown_ = true;
    std::optional<Geometry> geometry_;
    bool maximised_ = false;
    std::vector<int> columnWidths_;
    std::vector<int> splitterSizes_;
    bool rulePaneShown_ = true;
};
