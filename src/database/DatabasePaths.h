#pragma once
// How the database dialogs read and show paths. Paths inside the executable's folder, where the
// program keeps its databases, are shown relative to it, and a relative path is read against it
// first when it names what is expected there (as the `Database` option is read at the start);
// otherwise it is taken as the file system reads it (against the current directory, made
// absolute) when it names what is expected there, and else against the executable's folder.

#include <string>

// executableDirectory ends in "/"; empty means the running executable's folder. Both return 0,
// with out empty, only when the executable's folder is needed and not known.
int ResolveFolderText(const std::string& text, std::string& out, const std::string& executableDirectory = {});
int ResolveFileText(const std::string& text, std::string& out, const std::string& executableDirectory = {});

// The path as a database box shows it: relative to the executable's folder when it lies inside
// it, else as given; without a trailing "/" (the root stays "/").
std::string ShownDatabasePath(const std::string& path, const std::string& executableDirectory = {});

// Whether path names a regular file that can be opened for reading.
bool IsReadableFile(const std::string& path);
