/*
 * Reads and writes whole files in binary mode, so no line ending is translated, and lists folders
 * in a stable order.
 */
#include "common/FileBytes.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool WriteBytes(const std::string& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so an error at that late point still shows in the stream state
    // returned below.
    out.close();
    return static_cast<bool>(out);
}

std::vector<std::string> FolderNames(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives entries in no set order.
    std::sort(names.begin(), names.end());
    return names;
}
