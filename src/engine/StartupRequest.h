#pragma once
// What the main window analyses first. Start-up builds it from the command line and the
// single-instance hand-over without anything of the engine, so it stands alone.

#include <cstdint>
#include <string>
#include <vector>

// What the main window analyses first (kind 1 a file, 2 a directory, 3 a list of paths).
struct StartupRequest {
    enum Kind : uint32_t { None = 0, File = 1, Directory = 2, PathList = 3 } kind = None;
    std::string path;
    std::vector<std::string> paths;
};
