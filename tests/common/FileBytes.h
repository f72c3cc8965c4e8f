#pragma once
// A file's bytes exactly as they are on disk, whatever they hold.

#include <string>
#include <string_view>

// Empty when the file cannot be read.
std::string ReadBytes(const std::string& path);
// Replaces the file; false when it could not be written whole.
bool WriteBytes(const std::string& path, std::string_view bytes);
