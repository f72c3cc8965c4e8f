// vemorin-cli writes each row as soon as it and every row before it are done: while the run
// still waits for more input (a list on a pipe, or standard input as "-"), the rows of what it
// had are already on standard output, with one engine and with several, in the streamed
// formats and in the list's exports.

#include "common/ChildProcess.h"
#include "common/TempFolder.h"
#include "fs/PathUtils.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The newlines in firstRows set how many lines are awaited with the input open, so its last row
// must end with one.
struct StreamCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string firstInput;
    std::string firstRows;
    std::string laterInput;
    std::string laterRows;
};

void PrintTo(const StreamCase& c, std::ostream* out)
{
    *out << c.name;
}

class Streaming : public ::testing::TestWithParam<StreamCase> {
protected:
    void SetUp() override
    {
        folder_.Write("a.txt", "Plain words\n");
        folder_.Write("b.txt", "More plain words\n");
        folder_.Write("c.txt", "Still more words\n");
    }

    CTempFolder folder_;
};

TEST_P(Streaming, RowsComeOutWhileTheRunWaitsForInput)
{
    const StreamCase& c = GetParam();
    // The program with pipes on its standard input and output, in the test's folder. A read
    // waits a minute at most, so that a program that holds its rows back fails the test
    // instead of hanging it.
    CChildProcess cli;
    ASSERT_TRUE(cli.Start({.program = GetModuleDirectory() + "vemorin-cli",
                           .arguments = c.arguments,
                           .folder = folder_.Root(),
                           .input = ChildStream::Pipe}));
    ASSERT_TRUE(cli.Write(c.firstInput));
    const size_t lines = static_cast<size_t>(std::count(c.firstRows.begin(), c.firstRows.end(), '\n'));
    EXPECT_EQ(cli.ReadLines(lines), c.firstRows) << "the rows did not come out while input was still open";
    ASSERT_TRUE(cli.Write(c.laterInput));
    cli.CloseInput();
    EXPECT_EQ(cli.ReadLines(100), c.laterRows);
    EXPECT_EQ(cli.Wait(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, Streaming,
    ::testing::Values(
        StreamCase{"ListOnAPipeOneEngine",
                   {"-j", "1", "-T", "-"},
                   "a.txt\n",
                   "a.txt: ASCII text\n",
                   "b.txt\n",
                   "b.txt: ASCII text\n"},
        StreamCase{"ListOnAPipeFourEngines",
                   {"-j", "4", "-T", "-"},
                   "a.txt\n",
                   "a.txt: ASCII text\n",
                   "b.txt\n",
                   "b.txt: ASCII text\n"},
        StreamCase{"JsonLinesFourEngines",
                   {"-j", "4", "-f", "jsonl", "--mime-type", "-T", "-"},
                   "a.txt\n",
                   "{\"path\": \"a.txt\", \"name\": \"a.txt\", \"kind\": \"match\", \"description\": \"ASCII text\", "
                   "\"mime\": \"text/plain\", \"extensions\": [], \"encoding\": {\"mime\": \"us-ascii\", \"charset\": "
                   "\"ASCII\", \"line_endings\": \"LF\"}, \"rule\": {\"origin\": \"built-in\"}}\n",
                   "",
                   ""},
        // A list export: the titles wait for the second row, each row's end for the next row.
        StreamCase{"CsvListOnAPipeFourEngines",
                   {"-j", "4", "-f", "csv", "-T", "-"},
                   "a.txt\nb.txt\n",
                   "\"Name\";\"Description\";\"Type\";\"Extension\";\"Encoding\";\"Path\"\r\n"
                   "\"a.txt\";\"ASCII text\";\"text/plain\";\"\";\"us-ascii/ASCII/LF\";\"a.txt\"\r\n"
                   "\"b.txt\";\"ASCII text\";\"text/plain\";\"\";\"us-ascii/ASCII/LF\";\"b.txt\"",
                   "c.txt\n",
                   "\r\n\"c.txt\";\"ASCII text\";\"text/plain\";\"\";\"us-ascii/ASCII/LF\";\"c.txt\""},
        StreamCase{"PathsBeforeStandardInput",
                   {"-j", "4", "a.txt", "b.txt", "-"},
                   "Plain",
                   "a.txt: ASCII text\nb.txt: ASCII text\n",
                   " words\n",
                   "/dev/stdin: ASCII text\n"}),
    [](const ::testing::TestParamInfo<StreamCase>& test) { return std::string(test.param.name); });

} // namespace
