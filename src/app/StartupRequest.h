#pragma once
// The start-up's record of what the main window analyses first, built from the command line
// and the single-instance hand-over; the window turns it into an analysis job.

#include <cstdint>
#include <string>
#include <vector>

// What the main window analyses first (kind 1 a file, 2 a directory, 3 a list of paths).
struct StartupRequest {
    enum Kind : uint32_t { None = 0, File = 1, Directory = 2, PathList = 3 } kind = None;
    std::string path;
    std::vector<std::string> paths;
};
