#pragma once
// The files through which the freedesktop file managers offer "Open with <program>" for the
// selected files and folders: a Nautilus script, a Dolphin service menu, a Nemo action, a Caja
// script (the Thunar custom action is an entry of a shared file: ThunarActions.h), and the
// program's icon in the user's hicolor theme. Each starts the program once with the word
// "shell" and every selected path, so one selection gives one process and one window.
//
// Every file carries a marker line; removal takes only files that carry it, so a file of the
// same name that the user wrote is never deleted.

#include <cstddef>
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

// What the integration left undone: one line per file, "<path>: <why>", for the message the
// user is shown.
using IntegrationProblems = std::vector<std::string>;
void AddProblem(IntegrationProblems* problems, const std::string& path, const std::string& why);

// The marker that every written file holds.
inline constexpr const char* kIntegrationMarker = "Vemorin file manager integration";

// The files for the program at executablePath, under its verb name ("Open with vemorin").
std::vector<IntegrationFile> IntegrationFiles(const std::string& executablePath, const std::string& verbName,
                                              const UserFolders& folders);

// Writes each file whole (ReplaceFileContent), replacing one that carries the marker and
// leaving alone one that does not or cannot be read. 1 when every file was written; each one
// that was not goes into problems (may be null).
int WriteIntegrationFiles(const std::vector<IntegrationFile>& files, IntegrationProblems* problems = nullptr);
// Removes each file that carries the marker; 1 when none that does is left.
int RemoveIntegrationFiles(const std::vector<IntegrationFile>& files, IntegrationProblems* problems = nullptr);

// Quoting of the program's path for the command syntaxes involved: POSIX sh (and GLib's shell
// parser, which Nemo and Thunar use), and the Exec key of a desktop entry, written as a value.
std::string ShellQuoted(const std::string& text);
std::string DesktopExecQuoted(const std::string& text);

// The rules for every file the integration reads or writes, the user's own files among them
// (Thunar's uca.xml is shared with the user's actions; any name may hold something the user
// put there). A file is read only when it is a regular file, possibly through a link, opened
// without blocking (a FIFO never stalls the caller) and at most kIntegrationFileMaxBytes long.
// A write replaces the file whole through a temporary file beside it; a link in its place is
// kept and its target written so, when the target is a regular file of the user's, and
// refused otherwise.
inline constexpr std::size_t kIntegrationFileMaxBytes = std::size_t(16) << 20;

enum class FileReadResult { Read, Missing, Refused };
// The file's bytes. Missing when nothing is at path (a dangling link included); Refused, with
// problem saying why ("is not a regular file", "is larger than 16 MiB", the system's text),
// for anything else that cannot be read by the rules.
FileReadResult ReadIntegrationFile(const std::string& path, std::string& content, std::string& problem);
// The same, true only when it was read.
bool ReadFileContent(const std::string& path, std::string& content);

// Writes content to path (its folders created when missing), with the given mode; 1 on
// success, else 0 with problem saying why.
int ReplaceFileContent(const std::string& path, const std::string& content, unsigned mode, std::string& problem);
int ReplaceFileContent(const std::string& path, const std::string& content, unsigned mode);
