#pragma once
// A /tmp of the test's own: a tmpfs over it in a mount namespace of this process (and the
// programs it starts), so that a test may put there what another user could, without touching
// the machine's /tmp. The test's folder is made inside it. Skipped where that needs more rights
// than the test has.

#include "common/FileBytes.h"
#include "common/TempFolder.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <optional>
#include <string>

class PrivateTmpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0 || unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777") != 0)
            GTEST_SKIP() << "a /tmp of the test's own needs root and a mount namespace";
        mounted_ = true;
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
    std::optional<CTempFolder> folder_;
    bool mounted_ = false;
};
