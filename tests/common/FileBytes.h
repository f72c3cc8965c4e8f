#pragma once
// A file's bytes exactly as they are on disk, whatever they hold.

#include <string>
#include <string_view>
#include <vector>

// Empty when the file cannot be read.
std::string ReadBytes(const std::string& path);
// Replaces the file; false when it could not be written whole.
bool WriteBytes(const std::string& path, std::string_view bytes);
// The names in a folder, without "." and "..", sorted by their bytes.
std::vector<std::string> FolderNames(const std::string& folder);
