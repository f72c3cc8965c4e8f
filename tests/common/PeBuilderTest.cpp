// The images and contents that the builder writes are what Debian's file(1) says they are,
// so that tests built on them test real-looking input.
#include <gtest/gtest.h>

#include "common/FileCommand.h"
#include "common/PeBuilder.h"
#include "common/TempFolder.h"

namespace {

struct DescribedCase {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* description;
};

// googletest finds this by argument-dependent lookup when it prints a parameter, so a failure
// shows the case's name and not a dump of its bytes.
void PrintTo(const DescribedCase& c, std::ostream* out)
{
    *out << c.name;
}

class PeBuilderTest : public ::testing::TestWithParam<DescribedCase> { };

} // namespace

TEST_P(PeBuilderTest, FileRecognisesTheContent)
{
    CTempFolder folder;
    const std::string description = FileSays("-b '" + folder.Write("sample", GetParam().bytes) + "'");
    EXPECT_EQ(description.rfind(GetParam().description, 0), 0u) << description;
}

INSTANTIATE_TEST_SUITE_P(
    Contents, PeBuilderTest,
    ::testing::Values(DescribedCase{"Pe32", CPeBuilder::WithEveryKindOfResource(CPeBuilder::Kind::Pe32).Build(),
                                    "PE32 executable (GUI) Intel 80386, for MS Windows"},
                      DescribedCase{"Pe32Plus", CPeBuilder::WithEveryKindOfResource(CPeBuilder::Kind::Pe32Plus).Build(),
                                    "PE32+ executable (GUI) x86-64, for MS Windows"},
                      DescribedCase{"Dll", CPeBuilder().SetDll(true).Build(), "PE32 executable (DLL)"},
                      DescribedCase{"Dll64", CPeBuilder(CPeBuilder::Kind::Pe32Plus).SetDll(true).Build(),
                                    "PE32+ executable (DLL)"},
                      DescribedCase{"Png", CPeBuilder::PngImage(), "PNG image data, 1 x 1"},
                      DescribedCase{"Manifest", CPeBuilder::Manifest(), "XML 1.0 document"}),
    [](const auto& test) { return test.param.name; });
