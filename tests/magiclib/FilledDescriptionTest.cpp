// A compiled database whose entry fills its 64-byte description without a terminating NUL.
// libmagic accepts such a file and prints the description on into the bytes that follow it
// (the entry's MIME type, when it has one); the library, which tags a copy of every
// description, must answer exactly as `file` does on the same database, and must not write
// past the description while it tags.

#include "LoadedLibrary.h"
#include "common/FileBytes.h"
#include "common/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr size_t kEntrySize = 376, kDescriptionOffset = 160, kDescriptionSize = 64;
// Descriptions shorter than their field; the test fills the rest of it, NULs and all, with 'Z'.
const std::string kLong(60, 'F');
const std::string kLongAfterNoSpace = ", " + std::string(58, 'F'); // from "\\b, FFF…"

struct FilledCase {
    const char* name;
    std::string source;
    std::string description; // the compiled description of the entry to fill
};

void PrintTo(const FilledCase& c, std::ostream* os)
{
    *os << c.name;
}

class FilledDescription : public ::testing::TestWithParam<FilledCase> {
protected:
    void SetUp() override
    {
        const std::string source = temp_.Write("db/filled", GetParam().source);
        cookie_ = Library().open(0);
        ASSERT_NE(cookie_, nullptr);
        ASSERT_EQ(Library().compile(cookie_, source.c_str()), 0) << Library().error(cookie_);
        std::string bytes = ReadBytes(source + ".mgc");
        const std::string& description = GetParam().description;
        const size_t at = bytes.find(description + '\0');
        ASSERT_NE(at, std::string::npos);
        ASSERT_EQ(at % kEntrySize, kDescriptionOffset) << "not an entry's description";
        bytes.replace(at + description.size(), kDescriptionSize - description.size(),
                      kDescriptionSize - description.size(), 'Z');
        database_ = temp_.Write("filled.mgc", bytes);
        sample_ = temp_.Write("sample", "VEMO hello world\n");
    }
    void TearDown() override { Library().close(cookie_); }

    CTempFolder temp_;
    void* cookie_ = nullptr;
    std::string database_, sample_;
};

TEST_P(FilledDescription, AnswersAsFileDoes)
{
    ASSERT_EQ(Library().load(cookie_, database_.c_str()), 0) << Library().error(cookie_);
    const std::string expected = RunProgram({"file", "-m", database_, "-b", sample_});
    ASSERT_NE(expected.find("FZZZZ"), std::string::npos) << "file does not read the field whole: " << expected;
    const Identified id = ReadExtended(cookie_, Library().file(cookie_, sample_.c_str()));
    EXPECT_EQ(id.answer, expected);
    ASSERT_FALSE(id.matches.empty());
    EXPECT_EQ(id.matches[0].description, expected);
    EXPECT_EQ(id.matches[0].mime, RunProgram({"file", "-m", database_, "-b", "--mime-type", sample_}));
}

INSTANTIATE_TEST_SUITE_P(Databases, FilledDescription,
                         ::testing::Values(FilledCase{"Alone", "0\tstring\tVEMO\t" + kLong + "\n", kLong},
                                           // libmagic prints the MIME type's bytes after the description's.
                                           FilledCase{"BeforeItsMimeType",
                                                      "0\tstring\tVEMO\t" + kLong + "\n!:mime\tapplication/x-vemo\n",
                                                      kLong},
                                           // The entries around it keep their own tags and texts.
                                           FilledCase{"AmongOtherEntries",
                                                      "0\tstring\tVEMO\tVemorin sample\n"
                                                      ">5\tstring\thello\t\\b" +
                                                          kLongAfterNoSpace +
                                                          "\n"
                                                          ">>11\tstring\tworld\t\\b, and the world\n"
                                                          "!:mime\tapplication/x-vemo-world\n",
                                                      kLongAfterNoSpace}),
                         [](const auto& test) { return test.param.name; });

} // namespace
