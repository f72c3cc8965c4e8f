#pragma once
// A fresh folder per test, and byte-exact file helpers for settings files.

#include "support/Text.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <string_view>

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, std::string_view bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// UTF-8 text as UTF-16LE bytes.
inline std::string Utf16Le(std::string_view utf8)
{
    std::string bytes;
    for (char16_t unit : text::Utf8ToUtf16(utf8)) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

// The bytes of a UTF-16LE file holding the text, byte-order mark first.
inline std::string Utf16LeFile(std::string_view utf8)
{
    return "\xFF\xFE" + Utf16Le(utf8);
}

class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vemorin-app-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    std::string Path(const std::string& relative) const { return root_ + "/" + relative; }

    std::string root_;
};
