#pragma once
// The main window's title names what the list shows: "Vemorin — /home/user/Downloads" for a
// folder, the first path of a list of several, escaped as the command line prints names.

#include <string>
#include <vector>

inline constexpr const char* kProgramTitle = "Vemorin";

// The program's name alone without paths.
std::string WindowTitleFor(const std::vector<std::string>& paths);
