#pragma once
// Where the program keeps files of its own (the options file, crash reports): beside the
// executable only when nobody but the user can put a file there or change one, else in the
// user's own folders after the XDG base directory rules. A folder that others may write lets
// them plant a file for the program to read, or a link that makes it write over somebody's file.

#include <string>

namespace platform {

// "$XDG_CONFIG_HOME/vemorin/", else "~/.config/vemorin/"; empty when the user has no home folder.
// A relative variable is ignored, as the base directory rules ask.
std::string UserConfigFolder();
// "$XDG_STATE_HOME/vemorin/", else "~/.local/state/vemorin/"; empty likewise.
std::string UserStateFolder();

// 1 when nobody but the effective user can have put the file at path or change it: its folder
// is a directory that the user owns, may write, and nobody else may write, and the file is
// missing or a regular file (not a link) that the user owns and nobody else may write.
int IsPrivateFile(const std::string& path);

// besideProgram when IsPrivateFile, else the file of the same name in userFolder (which ends in
// "/"); empty when that is needed and userFolder is empty.
std::string PrivateFileLocation(const std::string& besideProgram, const std::string& userFolder);

} // namespace platform
