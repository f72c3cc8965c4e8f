#pragma once
// The files through which the freedesktop file managers offer "Open with <program>" for the
// selected files and folders: a Nautilus script, a Dolphin service menu, a Nemo action, a Caja
// script (the Thunar custom action is an entry of a shared file: ThunarActions.h), and the
// program's icon in the user's hicolor theme. Each starts the program once with the word
// "shell" and every selected path, so one selection gives one process and one window.
//
// Every file carries a marker line; removal takes only files that carry it, so a file of the
// same name that the user wrote is never deleted.

#include <string>
#include <vector>

// Where the user's files go: $XDG_DATA_HOME and $XDG_CONFIG_HOME, by default ~/.local/share
// and ~/.config. Empty when neither the variable nor $HOME gives an absolute folder.
struct UserFolders {
    std::string dataHome;
    std::string configHome;
};
UserFolders CurrentUserFolders();

struct IntegrationFile {
    std::string path;
    std::string content;
    unsigned mode; // permission bits
};

// The marker that every written file holds.
inline constexpr const char* kIntegrationMarker = "Vemorin file manager integration";

// The files for the program at executablePath, under its verb name ("Open with vemorin").
std::vector<IntegrationFile> IntegrationFiles(const std::string& executablePath, const std::string& verbName,
                                              const UserFolders& folders);

// Writes each file whole (through a temporary file beside it), replacing one that carries the
// marker and leaving alone one that does not. 1 when every file was written.
int WriteIntegrationFiles(const std::vector<IntegrationFile>& files);
// Removes each file that carries the marker; 1 when none that does is left.
int RemoveIntegrationFiles(const std::vector<IntegrationFile>& files);

// Quoting of the program's path for the command syntaxes involved: POSIX sh (and GLib's shell
// parser, which Nemo and Thunar use), and the Exec key of a desktop entry, written as a value.
std::string ShellQuoted(const std::string& text);
std::string DesktopExecQuoted(const std::string& text);

// Writes content to path through a temporary file in the same folder (created with its
// parents when missing), with the given mode; 1 on success. Shared with the Thunar actions.
int ReplaceFileContent(const std::string& path, const std::string& content, unsigned mode);
// The file's bytes; false when it cannot be read (a missing file included).
bool ReadFileContent(const std::string& path, std::string& content);
