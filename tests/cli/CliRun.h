#pragma once
// vemorin-cli (or another program) run to its end as a shell user runs it: in a folder of the
// test's choosing, with bytes on standard input through a pipe, standard output and error
// collected.

#include "common/ChildProcess.h"

#include <string>
#include <vector>

// status: the exit status, or 128 + the signal that ended the program.
using CliOutcome = ChildOutcome;

// program empty: the vemorin-cli next to the tests.
CliOutcome RunProgram(const std::vector<std::string>& arguments, const std::string& folder,
                      const std::string& input = std::string(), std::string program = std::string());
