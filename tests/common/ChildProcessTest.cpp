// The child processes the tests start: input and output move at once (neither side waits for
// the other), the status tells an exit from a signal, the program starts with the signal state a
// shell gives it, and a terminal passes its bytes unchanged.
#include "common/ChildProcess.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <string>

namespace {

// More than a pipe holds, both ways: a runner that wrote all input before reading would hang.
TEST(ChildProcess, HandsOverInputWhileItReadsTheOutputs)
{
    std::string input;
    for (int i = 0; input.size() < (1u << 20); ++i)
        input += "line " + std::to_string(i) + "\n";
    const ChildOutcome outcome = RunChild({.program = "sh",
                                           .arguments = {"-c", "tee /dev/stderr"},
                                           .input = ChildStream::Pipe,
                                           .error = ChildStream::Pipe},
                                          input);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_TRUE(outcome.out == input) << outcome.out.size() << " of " << input.size() << " bytes on standard output";
    EXPECT_TRUE(outcome.err == input) << outcome.err.size() << " of " << input.size() << " bytes on standard error";
}

TEST(ChildProcess, TellsAnExitFromASignal)
{
    EXPECT_EQ(RunChild({.program = "sh", .arguments = {"-c", "exit 3"}}).status, 3);
    EXPECT_EQ(RunChild({.program = "sh", .arguments = {"-c", "kill -TERM $$"}}).status, 128 + SIGTERM);
    EXPECT_EQ(RunChild({.program = "/no/such/program"}).status, -1);
}

// The signals below 32 that a /proc/<pid>/status line lists ("SigBlk:\t<hex mask>").
unsigned long StandardSignals(const std::string& status, const std::string& line)
{
    const size_t at = status.find(line + ":\t");
    return at == std::string::npos ? ~0ul
                                   : std::stoul(status.substr(at + line.size() + 2, 16), nullptr, 16) & 0x7FFFFFFFul;
}

// The test process blocks SIGINT and ignores SIGPIPE; the program gets neither. (posix_spawn
// leaves the C library's own signals, 32 and 33, ignored: they are no business of a program.)
TEST(ChildProcess, StartsWithNoSignalBlockedOrIgnored)
{
    sigset_t interrupt, old;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &interrupt, &old), 0);
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGPIPE, &ignore, &previous), 0);
    const ChildOutcome outcome = RunChild({.program = "cat", .arguments = {"/proc/self/status"}});
    sigaction(SIGPIPE, &previous, nullptr);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    EXPECT_EQ(StandardSignals(outcome.out, "SigBlk"), 0u) << outcome.out;
    EXPECT_EQ(StandardSignals(outcome.out, "SigIgn"), 0u) << outcome.out;
}

// Raw: "\n" stays "\n", and the program sees a terminal on every stream given one.
TEST(ChildProcess, ATerminalPassesTheBytesUnchanged)
{
    CChildProcess child;
    ASSERT_TRUE(child.Start({.program = "sh",
                             .arguments = {"-c", "test -t 0 && test -t 1 && test ! -t 2 && printf 'one\\ntwo\\r\\n'"},
                             .input = ChildStream::Terminal,
                             .output = ChildStream::Terminal,
                             .error = ChildStream::Null}));
    EXPECT_EQ(child.ReadTerminal(), "one\ntwo\r\n");
    EXPECT_EQ(child.Wait(), 0);
}

// A line is read as soon as it is there, while the program keeps running.
TEST(ChildProcess, ReadsALineWhileTheProgramRuns)
{
    CChildProcess child;
    ASSERT_TRUE(child.Start({.program = "sh",
                             .arguments = {"-c", "echo ready; read line; echo \"got $line\""},
                             .input = ChildStream::Pipe}));
    EXPECT_EQ(child.ReadLine(), "ready");
    ASSERT_TRUE(child.Write("words\n"));
    EXPECT_EQ(child.ReadLine(), "got words");
    EXPECT_EQ(child.ReadLine(), "");
    EXPECT_EQ(child.Wait(), 0);
}

} // namespace
