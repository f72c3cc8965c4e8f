#pragma once
// Where the program's own files are. In the build folder (and in any folder it was copied to
// whole) everything lies beside the executables. An installed program has its magic library in
// a private folder whose place relative to the programs' folder is fixed when the build is
// configured; it reads the system's magic database, and keeps its options in the user's
// configuration folder, because a system folder of programs is no place for a user's files.

#include <string>

// The magic library's file name; its presence marks the folder that the program lives in.
inline constexpr const char* kMagicLibraryFileName = "lib_magic64.so";

// `executableDirectory` (with its trailing "/") followed by the private library folder relative
// to it, with a trailing "/": "/usr/bin/" gives "/usr/bin/../lib/vemorin/".
std::string InstalledLibraryDirectory(const std::string& executableDirectory);

// 1 for a program installed in `executableDirectory`: no magic library beside it, one in its
// private library folder. 0 for the build folder, and for an empty directory.
int IsInstalledProgram(const std::string& executableDirectory);
