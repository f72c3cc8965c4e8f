#pragma once
// Editors that exist on the user's machine. The built-in defaults name the GNOME text editor
// and GHex, which many desktops do not have; where the configured editor is still that default
// and is missing, the machine's own takes its place: the desktop's default application for
// plain text (or xdg-open, which hands the file to whatever handles its type), and the first
// hexadecimal editor found on the search path.

#include <string>

class AppOptions;

// Hexadecimal editors with a window, in the order they are looked for.
inline constexpr const char* kHexEditorCandidates[] = {"ghex", "okteta", "bless", "wxHexEditor"};

// The full path of an executable file named `name` in a folder of $PATH; empty when none.
std::string FindOnSearchPath(const std::string& name);

// The program of the desktop's default application for text/plain, as the user's and the
// system's mimeapps.list files (then defaults.list, then the desktop database's cache) name
// it, when its entry runs a program found here with the file as its only argument; else
// xdg-open from the search path; empty when neither exists.
std::string DesktopTextEditor();

// The first of kHexEditorCandidates found on the search path; empty when none is installed.
std::string FindHexEditor();

// Replaces each editor setting that is empty or the built-in default and names no program
// that exists with the machine's default, when there is one. Settings that the user chose are
// kept, existing or not.
void ApplyEditorDefaults(AppOptions& options);

// What the user is told when no hexadecimal editor is installed.
std::string MissingHexEditorAdvice();
