#pragma once
// How the main window looked when the user left it, kept apart from the options (which say what
// the program does): a small INI file of its own, "window.ini" in the user's state folder
// ("$XDG_STATE_HOME/vemorin/", else "~/.local/state/vemorin/"), section "Window".
//
// Each value has a default that a missing, unreadable or damaged file, or a value that does not
// read back, leaves in place: a broken state file costs the user a look, never the start. A value
// is one key of the section; another value is one more field, its key and its two lines in Load
// and Save. The file is read and written through CIniFile: never through a link in its place,
// replaced as a whole, and with the keys it holds but this program does not know kept.

#include <string>

class CWindowState {
public:
    static constexpr const char* kFileName = "window.ini";
    static constexpr const char* kSection = "Window";
    static constexpr const char* kMenuBarKey = "MenuBar";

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

private:
    std::string path_;
    bool menuBarShown_ = true;
};
