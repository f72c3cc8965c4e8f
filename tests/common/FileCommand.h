#pragma once
// Debian's `file`, the reference the tests hold the program's answers against.

#include <string>

// The first line that `file` prints for its arguments (given to the shell as they stand).
std::string FileSays(const std::string& arguments);
