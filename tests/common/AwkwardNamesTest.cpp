// The awkward files are made under exactly their names.
#include "common/AwkwardNames.h"

#include "common/FileBytes.h"
#include "common/TempFolder.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <limits.h>

#include <algorithm>
#include <set>

TEST(AwkwardNamesTest, FilesBearExactlyTheNamesAndHoldTheBytes)
{
    // The files go one level down, into "sub", so the listing below meets nothing but them.
    CTempFolder folder;
    const std::vector<std::string> paths = WriteAwkwardFiles(folder, "content", "sub");
    // Must stop the test on a mismatch, since the loop uses an index into paths for AwkwardNames()
    // too.
    ASSERT_EQ(paths.size(), AwkwardNames().size());
    std::set<std::string> expected;
    for (size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(paths[i], folder.Path("sub/" + AwkwardNames()[i].name));
        EXPECT_EQ(ReadBytes(paths[i]), "content") << AwkwardNames()[i].what;
        expected.insert(AwkwardNames()[i].name);
    }
    // Comparing whole sets catches a name that was changed on the way as well as a missing or
    // extra file. A set also makes the order in which readdir returns entries irrelevant.
    std::set<std::string> listed;
    DIR* directory = opendir(folder.Path("sub").c_str());
    ASSERT_NE(directory, nullptr);
    while (const dirent* entry = readdir(directory)) {
        if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
            listed.insert(entry->d_name);
    }
    closedir(directory);
    EXPECT_EQ(listed, expected);
    const auto longest = std::max_element(expected.begin(), expected.end(),
                                          [](const auto& a, const auto& b) { return a.size() < b.size(); });
    // Shows that the table really reaches the limit, not merely a long name.
    EXPECT_EQ(longest->size(), size_t{NAME_MAX});
}
