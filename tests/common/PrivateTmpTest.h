#pragma once
// A /tmp of the test's own: a tmpfs over it in a mount namespace of this process (and the
// programs it starts), so that a test may put there what another user could, without touching
// the machine's /tmp. The test's folder is made inside it. When the test programs themselves
// live under /tmp (a build in /tmp/ci), their top folder is bound back into the new /tmp, so that
// the programs the test starts are still found. Skipped where that needs more rights than the
// test has.

#include "common/FileBytes.h"
#include "common/SmallDisk.h"
#include "common/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

class PrivateTmpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!EnterPrivateMountNamespace())
            GTEST_SKIP() << "a /tmp of the test's own needs root and a mount namespace";
        const std::string kept = TopFolderUnderTmp();
        const int keptFd = kept.empty() ? -1 : open(kept.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777") != 0) {
            if (keptFd >= 0)
                close(keptFd);
            GTEST_SKIP() << "a /tmp of the test's own needs root and a mount namespace";
        }
        mounted_ = true;
        if (keptFd >= 0) {
            std::error_code ignored;
            std::filesystem::create_directories(kept, ignored);
            const std::string source = "/proc/self/fd/" + std::to_string(keptFd);
            ASSERT_EQ(mount(source.c_str(), kept.c_str(), nullptr, MS_BIND | MS_REC, nullptr), 0) << kept;
            close(keptFd);
        }
        folder_.emplace();
        root_ = folder_->Root();
    }
    void TearDown() override
    {
        if (!mounted_)
            return;
        folder_.reset();
        umount2("/tmp", MNT_DETACH);
    }

    std::string Path(const std::string& relative) const { return root_ + "/" + relative; }

    std::string root_;

private:
    // "/tmp/ci" for a test program at /tmp/ci/build/bin/app_tests; empty when it is elsewhere.
    static std::string TopFolderUnderTmp()
    {
        char executable[PATH_MAX] = {};
        const ssize_t length = readlink("/proc/self/exe", executable, sizeof executable - 1);
        const std::string path(executable, length > 0 ? static_cast<size_t>(length) : 0);
        if (path.rfind("/tmp/", 0) != 0)
            return {};
        return path.substr(0, path.find('/', 5));
    }

    std::optional<CTempFolder> folder_;
    bool mounted_ = false;
};
