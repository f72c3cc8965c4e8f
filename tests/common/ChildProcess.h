#pragma once
// A program that a test starts as a process of its own: its standard streams where the test
// wants them, its output read with a deadline (so that a program that hangs or holds its output
// back fails the test instead of hanging it), its end waited for. The program starts as a shell
// starts one: no signal blocked and every signal at its default, whatever the test process set.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Where one standard stream of the program goes.
enum class ChildStream {
    Inherit, // the test's own
    Null, // /dev/null
    Pipe, // a pipe to the test: Write and CloseInput for input, the Read functions for output
    File, // output and error only: the file ChildLaunch names, made empty first
    Terminal, // a pseudo-terminal in raw mode (bytes pass unchanged), read through ReadTerminal
};

struct ChildLaunch {
    // Every member has an initializer, so that a launch names only what it sets:
    // {.program = "...", .arguments = {...}, .error = ChildStream::Pipe}.
    std::string program = {}; // a path; a name without "/" is looked up on PATH
    std::vector<std::string> arguments = {}; // after the program's name
    std::string folder = {}; // the program's current folder; empty: the test's
    std::optional<std::vector<std::string>> environment = {}; // "NAME=value" entries; none: the test's
    ChildStream input = ChildStream::Null;
    ChildStream output = ChildStream::Pipe;
    ChildStream error = ChildStream::Inherit;
    std::string outputFile = {}; // for ChildStream::File
    std::string errorFile = {};
};

struct ChildOutcome {
    int status = -1; // the exit status, 128 + the signal that ended the program, -1 when it did not start
    std::string out; // standard output and error, where they were pipes
    std::string err;
};

class CChildProcess {
public:
    // How long a read waits for what it asks for.
    static constexpr std::chrono::milliseconds kPatience = std::chrono::minutes(1);

    CChildProcess() = default;
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;
    // A program still running is killed.
    ~CChildProcess();

    // false when the program could not be started (Wait() is then -1).
    bool Start(const ChildLaunch& launch);
    pid_t Pid() const { return pid_; }
    void Signal(int signal) const;

    // Hands bytes to a piped standard input, reading the outputs meanwhile so that neither side
    // waits for the other; false when they could not all be written in time.
    bool Write(std::string_view bytes, std::chrono::milliseconds patience = kPatience);
    void CloseInput();

    // One line of the piped standard output without its "\n"; what is left at the output's end
    // or at the deadline.
    std::string ReadLine(std::chrono::milliseconds patience = kPatience);
    // What the piped standard output holds once it holds `lines` lines, or at its end or the
    // deadline.
    std::string ReadLines(size_t lines, std::chrono::milliseconds patience = kPatience);
    // The piped standard output and error up to their end, or to the deadline.
    std::string ReadAll(std::chrono::milliseconds patience = kPatience);
    std::string ReadErrors(std::chrono::milliseconds patience = kPatience);
    // Everything the terminal got until the program's side of it closed, or to the deadline.
    std::string ReadTerminal(std::chrono::milliseconds patience = kPatience);

    // Waits for the end: the exit status, or 128 + the signal that ended the program; -1 when
    // it was not started.
    int Wait();

private:
    enum Channel { kOutput, kError, kTerminal, kChannels };
    using Clock = std::chrono::steady_clock;

    friend ChildOutcome RunChild(const ChildLaunch&, const std::string&, std::chrono::milliseconds);

    // Moves bytes until `done` holds or the deadline passes: pending input to the program, its
    // output into the buffers. false at the deadline, or when nothing is left to move.
    bool Pump(std::chrono::milliseconds patience, const std::function<bool()>& done);
    bool PumpOnce(Clock::time_point deadline);
    void Close(Channel channel);
    std::string Take(Channel channel);

    pid_t pid_ = -1;
    int input_ = -1;
    std::string pendingInput_;
    int fds_[kChannels] = {-1, -1, -1};
    std::string buffers_[kChannels];
};

// Runs the program to its end: `input` on a piped standard input, the piped outputs collected.
// A program that runs longer than `patience` is killed.
ChildOutcome RunChild(const ChildLaunch& launch, const std::string& input = std::string(),
                      std::chrono::milliseconds patience = std::chrono::minutes(10));
