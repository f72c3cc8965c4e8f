/*
 * Runs a program as a child process with all three standard streams on pipes, and falls back to
 * the vemorin-cli in the tests' own folder when the caller names none.
 */
#include "cli/CliRun.h"

#include "fs/PathUtils.h"

CliOutcome RunProgram(const std::vector<std::string>& arguments, const std::string& folder, const std::string& input,
                      std::string program)
{
    if (program.empty())
        program = GetModuleDirectory() + "vemorin-cli";
    return RunChild({.program = program,
                     .arguments = arguments,
                     .folder = folder,
                     .input = ChildStream::Pipe,
                     .output = ChildStream::Pipe,
                     .error = ChildStream::Pipe},
                    input);
}
