// Case names are names GoogleTest takes, and distinct texts keep distinct names.
#include "common/CaseName.h"

#include "common/AwkwardNames.h"

#include <gtest/gtest.h>

#include <map>

TEST(CaseNameTest, DistinctTextsGiveDistinctValidNames)
{
    // Close neighbours on purpose: texts differing in one character, in case or in a control
    // character. The explicit length 3 keeps the bytes after the NUL, which a plain literal would
    // lose. The three long texts share their first 40 characters, so only length and checksum can
    // tell their names apart.
    std::vector<std::string> texts = {"",
                                      "a b",
                                      "a_b",
                                      "ab",
                                      "*.exe",
                                      "*.EXE",
                                      "?.exe",
                                      "a\tb",
                                      "a\nb",
                                      std::string("a\0b", 3),
                                      "\xFF",
                                      "\xFE",
                                      "-h",
                                      "/h",
                                      "--HELP",
                                      std::string(5000, 'v'),
                                      std::string(5000, 'v') + "w",
                                      std::string(4999, 'v')};
    for (const AwkwardName& awkward : AwkwardNames())
        texts.push_back(awkward.name);
    std::map<std::string, std::string> textOfName;
    for (const std::string& text : texts) {
        const std::string name = CaseName(text);
        EXPECT_FALSE(name.empty());
        // A cut name stays below this even with a 20-digit length: 40 + 1 + 20 + 7 + 8 = 76.
        EXPECT_LE(name.size(), 80u) << name;
        EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"),
                  std::string::npos)
            << name;
        // When the name is taken, emplace leaves the earlier entry alone, so at->second is the
        // text it collided with.
        const auto [at, inserted] = textOfName.emplace(name, text);
        EXPECT_TRUE(inserted) << name << " names both " << ::testing::PrintToString(at->second) << " and "
                              << ::testing::PrintToString(text);
    }
    EXPECT_EQ(CaseName(nullptr), "Null");
}
