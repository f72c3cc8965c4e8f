#pragma once
// The file-manager integration that the Options dialog switches on and off. Preferably a
// plug-in beside the program does it (VemorinShellExt64.so, with the entry points
// DllRegisterServer and DllUnregisterServer returning a result code, negative on failure),
// when nobody but the user can have put it there (platform::IsPrivateFile); without one, the
// program writes the freedesktop file managers' action files for the user
// (IntegrationFiles.h, ThunarActions.h), each starting "<program> shell <paths>".
//
// Every installation starts by unregistering the plug-in and replaces the files an earlier one
// left, so switching it on twice leaves one installation; a plug-in that registers removes the
// files, so that its registration and the action files never stay side by side.

#include "app/IntegrationFiles.h"

#include <string>

inline constexpr const char* kShellExtensionName = "VemorinShellExt64.so";

struct ShellIntegrationSetup {
    std::string executablePath;
    // The plug-in to try first; nothing is tried when empty or not private to the user.
    std::string pluginPath;
    UserFolders folders;
};

// The running program's: its path, the plug-in beside it, the user's folders.
ShellIntegrationSetup CurrentShellIntegrationSetup();

// "Open with %s" with the executable's file name without its extension (the text from a last
// "." that has a character after it), at most 127 characters: "vemorin" gives "Open with
// vemorin", "Vemorin64.exe" "Open with Vemorin64".
std::string ShellVerbName(const std::string& executablePath);

// Installs (enable) or removes the integration; 1 when every step succeeded. A file that was
// left as it was (one the rules refuse, one in the program's way that it did not write, a
// failed write) is named with its reason in one error box.
int ApplyShellIntegration(int enable, const ShellIntegrationSetup& setup);
int ApplyShellIntegration(int enable);
