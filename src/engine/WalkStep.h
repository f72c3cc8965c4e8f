#pragma once
// One step of a job over paths as the walk decided it: a file to identify, its Name cut
// against the folder it was found under, or a message row for a path that could not be read
// (a folder that could not be listed). A job's steps, played back in their order, give the
// job's rows: this is how one run's walk is handed to other runs that identify its files.

#include <string>

struct WalkStep {
    std::string path;
    std::string baseDirectory; // the folder the Name is cut against
    std::string message; // empty: the file is identified; else the text of its message row
};
