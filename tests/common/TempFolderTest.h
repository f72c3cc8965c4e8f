#pragma once
// A test fixture with a fresh folder of its own: root_ is its path (without a trailing "/").

#include "common/FileBytes.h"
#include "common/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

class TempFolderTest : public ::testing::Test {
protected:
    std::string Path(const std::string& relative) const { return tempFolder_.Path(relative); }

    CTempFolder tempFolder_;
    const std::string root_ = tempFolder_.Root();
};
