#pragma once
// Editors that exist on the user's machine. The built-in defaults name the GNOME text editor
// and GHex, which many desktops do not have; where the configured editor is still that default
// and is missing, the machine's own is started in its place: the desktop's default application
// for plain text (or xdg-open, which hands the file to whatever handles its type), and the
// first hexadecimal editor found on the search path.

#include <string>
#include <vector>

// Hexadecimal editors with a window, in the order they are looked for.
inline constexpr const char* kHexEditorCandidates[] = {"ghex", "okteta", "bless", "wxHexEditor"};

// The full path of an executable file named `name` in a folder of $PATH; empty when none.
std::string FindOnSearchPath(const std::string& name);

// A program to start with the file after its arguments: an editor, or the terminal emulator
// that runs one (`x-terminal-emulator -e vim`).
struct EditorCommand {
    std::string program;
    std::vector<std::string> arguments;
    bool operator==(const EditorCommand&) const = default;
};

// The terminal emulator that runs programs whose desktop entry says Terminal=true: $TERMINAL
// (a path, or a name on the search path), else x-terminal-emulator; empty when neither exists.
std::string FindTerminalEmulator();

// The desktop's default application for text/plain, as the user's and the system's
// mimeapps.list files (then defaults.list, then the desktop database's cache) name it, when
// its entry runs a program found here with the file as its only argument. An entry that needs a
// terminal runs in the terminal emulator; without one the next entry is taken. Else xdg-open
// from the search path; an empty program when neither exists.
EditorCommand DesktopTextEditor();

// The first of kHexEditorCandidates found on the search path; empty when none is installed.
std::string FindHexEditor();

// What "Open With" starts for an editor setting: for a setting that is empty or the built-in
// default and names no program that exists, the machine's default when there is one; else the
// setting's own program. Only for this launch: the setting itself, which the options save, is
// never replaced by a guess.
EditorCommand TextEditorCommand(const std::string& setting);
EditorCommand HexEditorCommand(const std::string& setting);

// What the user is told when no hexadecimal editor is installed.
std::string MissingHexEditorAdvice();
