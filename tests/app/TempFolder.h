#pragma once
// A fresh folder per test, and byte-exact file helpers for settings files.

#include "support/Text.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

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

// A /tmp of the test's own: a tmpfs over it in a mount namespace of this process (and the
// programs it starts), so that a test may put there what another user could, without touching
// the machine's /tmp. Skipped where that needs more rights than the test has.
class PrivateTmpTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        if (geteuid() != 0 || unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777") != 0)
            GTEST_SKIP() << "a /tmp of the test's own needs root and a mount namespace";
        mounted_ = true;
        TempFolderTest::SetUp();
    }
    void TearDown() override
    {
        if (!mounted_)
            return;
        TempFolderTest::TearDown();
        umount2("/tmp", MNT_DETACH);
    }

    bool mounted_ = false;
};
