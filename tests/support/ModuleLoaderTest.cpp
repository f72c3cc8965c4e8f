/*
 * Checks the platform's module wrapper against the C math library, a path that does not exist and
 * the running test program itself.
 */
#include "platform/ModuleLoader.h"

#include <gtest/gtest.h>

namespace {

TEST(ModuleLoaderTest, FindsOnlyWhatTheModuleItselfDefines)
{
    platform::ModuleHandle math = platform::LoadModule("libm.so.6");
    ASSERT_NE(math, nullptr) << platform::LastModuleError();
    EXPECT_NE(platform::FindModuleSymbol(math, "cos"), nullptr);
    // printf comes from libm's dependency, the C library: no stand-in for a missing export.
    EXPECT_EQ(platform::FindModuleSymbol(math, "printf"), nullptr);
    EXPECT_EQ(platform::FindModuleSymbol(math, "no_such_function"), nullptr);
    EXPECT_FALSE(platform::LastModuleError().empty());
    EXPECT_TRUE(platform::UnloadModule(math));
}

TEST(ModuleLoaderTest, AMissingFileIsNoModule)
{
    EXPECT_EQ(platform::LoadModule("/nonexistent/lib_magic64.so"), nullptr);
    EXPECT_NE(platform::LastModuleError().find("/nonexistent/lib_magic64.so"), std::string::npos);
    // The null handle of a failed load may be unloaded and counts as success.
    EXPECT_TRUE(platform::UnloadModule(nullptr));
}

TEST(ModuleLoaderTest, KnowsTheRunningExecutable)
{
    std::string path = platform::ExecutablePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    EXPECT_EQ(path.substr(path.rfind('/') + 1), "support_tests");
    // The directory keeps its trailing slash, so a file name can be appended directly:
    // "/b/support_tests" gives "/b/". The check above ties this test to the program's file name.
    EXPECT_EQ(platform::ExecutableDirectory(), path.substr(0, path.rfind('/') + 1));
}

} // namespace
