#pragma once
// How vemorin-cli confines itself (platform/Sandbox.h) once everything it opens on purpose is
// open, before it reads the first byte of what it analyses; --no-sandbox leaves it out. A
// confinement less than full is said once on standard error, so that a normal run stays quiet.

#include "cli/CliOptions.h"

#include <string>
#include <vector>

// An analysis: files are read only; the output's temporary file (empty: none) may be renamed
// into its folder, or removed, and nothing else may be written anywhere.
void ConfineAnalysis(const CliOptions& options, const std::string& temporaryFile);

// The same rules for a walk that identifies nothing (--print-walk): no engine has started the
// MIME database's read-ahead, so there is none to wait for.
void ConfineWalk(const CliOptions& options, const std::string& temporaryFile);

// A database tool: files may be written only in the folders of the files it writes (the
// compiled file, the temporary file of -o) and in the temporary folder, where the library
// compiles a folder of sources.
void ConfineDatabaseTool(const CliOptions& options, const std::vector<std::string>& writtenFiles);

// The line of --version: "confinement: ..." as the kernel offers it, or off.
std::string ConfinementLine(const CliOptions& options);
