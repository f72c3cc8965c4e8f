#pragma once
// Which magic database the program loads: the `Database` option taken against the executable
// folder, else the compiled default "magic.mgc" next to the executable, else the source folder
// "magic" there, else, for an installed program, the system's database. The decision is made
// without a window: it returns the path and the boxes that the window shows, in order.

#include "support/Prompt.h"

#include <cstdint>
#include <string>
#include <vector>

struct DatabaseNotice {
    uint32_t kind; // MessageWarning or MessageError (support/Prompt.h)
    std::string text;
};

struct DatabaseLocation {
    int found = 0;
    std::string path; // empty when nothing was found
    std::vector<DatabaseNotice> notices;
};

// `executableDirectory` with its trailing "/"; empty means the running executable's folder.
// The configured database must be an existing directory or regular file: anything else (a
// FIFO, a device) would block or fail the load, and is reported missing like an absent one.
// An installed program has no database beside it, so its default option names the system's
// database without a warning.
DatabaseLocation LocateDatabase(const std::string& option, const std::string& executableDirectory = std::string());

// The `Database` option's default: the database beside the executable.
inline constexpr const char* kDefaultDatabaseOption = "magic";
// Where Debian's libmagic keeps its compiled database.
inline constexpr const char* kDebianSystemDatabase = "/usr/lib/file/magic.mgc";

// The database that libmagic loads by default, as the magic library tells it ($MAGIC, else the
// list that file(1) reads), so that an update of the system's database reaches the program at
// its next start; kDebianSystemDatabase when the library cannot tell.
std::string SystemDatabasePath();

// Shows the notices one after the other through the prompt.
void ShowDatabaseNotices(const DatabaseLocation& location, PromptOwner owner = nullptr);

// Texts around loading.
inline constexpr const char* kDatabaseNotLoadedText = "Error magic Database not loaded";
inline constexpr const char* kLoadingDatabaseText = "Loading database...";
inline constexpr const char* kDatabaseLoadedText = "Database loaded";
inline constexpr const char* kReloadingDatabaseText = "Reloading Database...";
inline constexpr const char* kDatabaseReloadedText = "Database Reloaded";
