// The list's export formats on a terminal: vemorin-cli runs on a real pseudo-terminal and the
// test reads the bytes the terminal got. A file name's escape sequences arrive as the default
// output shows them, as text; a pipe gets the format's exact bytes, the name included.

#include "cli/CliRun.h"
#include "common/AwkwardNames.h"
#include "common/ChildProcess.h"
#include "common/TempFolder.h"
#include "fs/PathUtils.h"
#include "support/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The awkward name whose bytes a terminal acts upon: ESC sequences, BEL and the 8-bit CSI.
std::string TerminalCommandName()
{
    for (const AwkwardName& awkward : AwkwardNames())
        if (std::string(awkward.what) == "TerminalCommands")
            return awkward.name;
    return {};
}

struct TerminalRun {
    int status = -1;
    std::string bytes; // everything the terminal received
};

// The program with a raw terminal as its standard input, output and error, so that the bytes
// read are the bytes written (no "\r" added before "\n").
TerminalRun RunOnTerminal(const std::vector<std::string>& arguments)
{
    TerminalRun run;
    CChildProcess cli;
    if (!cli.Start({.program = GetModuleDirectory() + "vemorin-cli",
                    .arguments = arguments,
                    .input = ChildStream::Terminal,
                    .output = ChildStream::Terminal,
                    .error = ChildStream::Terminal}))
        return run;
    run.bytes = cli.ReadTerminal();
    run.status = cli.Wait();
    return run;
}

std::string ReplacedEverywhere(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

struct TerminalFormat {
    const char* name; // the -f value
    bool utf16; // UTF-16LE behind a byte-order mark, else UTF-8
    // A text that holds no character special to the format is written as it is.
    bool literal;
};

// The text of a format's bytes: UTF-16LE after its byte-order mark, or the bytes themselves.
std::string TextOf(const std::string& bytes, bool utf16)
{
    if (!utf16)
        return bytes;
    std::u16string units;
    for (size_t at = 2; at + 1 < bytes.size(); at += 2)
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[at]) |
                                              static_cast<unsigned char>(bytes[at + 1]) << 8));
    return text::Utf16ToUtf8(units);
}

class CliTerminal : public ::testing::TestWithParam<TerminalFormat> {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(name_.empty());
        path_ = folder_.Write(name_, "plain text\n");
    }

    // The name as the default output writes it: the line "PATH: ANSWER" of -f file style.
    std::string EscapedByTheDefaultOutput() const
    {
        const CliOutcome plain = RunProgram({"-j", "1", path_}, "");
        const size_t colon = plain.out.rfind(": ");
        return colon == std::string::npos ? std::string() : plain.out.substr(0, colon);
    }

    CTempFolder folder_;
    const std::string name_ = TerminalCommandName();
    std::string path_;
};

const TerminalFormat kFormats[] = {
    {"csv", false, true}, {"text", true, true}, {"html", true, true}, {"rtf", false, false}, {"xml", true, false},
};

} // namespace

TEST_P(CliTerminal, ShowsTheEscapesOfANameAsText)
{
    const TerminalRun shown = RunOnTerminal({"-j", "1", "-f", GetParam().name, path_});
    ASSERT_EQ(shown.status, 0) << shown.bytes;
    const TerminalFormat& format = GetParam();
    const std::string shownText = TextOf(shown.bytes, format.utf16);
    EXPECT_EQ(shown.bytes.find('\x1b'), std::string::npos) << shownText;
    EXPECT_EQ(shown.bytes.find('\x07'), std::string::npos) << shownText;
    EXPECT_EQ(shownText.find("\xc2\x9b"), std::string::npos) << shownText;

    // A pipe gets the format's bytes, the name as it is.
    const CliOutcome piped = RunProgram({"-j", "1", "-f", GetParam().name, path_}, "");
    ASSERT_EQ(piped.status, 0) << piped.err;
    if (!format.literal)
        return;
    const std::string pipedText = TextOf(piped.out, format.utf16);
    ASSERT_NE(pipedText.find(path_), std::string::npos);
    // Apart from the name, which is shown as the default output shows it, the terminal gets
    // the same bytes.
    const std::string escaped = EscapedByTheDefaultOutput();
    ASSERT_EQ(escaped.find('\x1b'), std::string::npos) << escaped;
    ASSERT_NE(escaped.find(folder_.Root()), std::string::npos) << escaped;
    if (format.utf16) {
        EXPECT_EQ(shown.bytes.substr(0, 2), "\xFF\xFE");
    }
    EXPECT_EQ(shownText, ReplacedEverywhere(ReplacedEverywhere(pipedText, path_, escaped), name_,
                                            escaped.substr(escaped.rfind('/') + 1)));
}

INSTANTIATE_TEST_SUITE_P(Formats, CliTerminal, ::testing::ValuesIn(kFormats),
                         [](const auto& test) { return std::string(test.param.name); });
