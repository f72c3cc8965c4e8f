/*
 * Starts a program with posix_spawnp and moves its input and outputs through one poll loop. Start
 * turns each ChildStream into spawn file actions and keeps the test's ends of the pipes or
 * terminal. Write and the Read functions then wait in Pump, which repeats PumpOnce until their
 * condition holds or the deadline passes. Each pass serves every open channel, so output that no
 * one has asked for yet gathers in its buffer until a later Take. RunChild drives the same loop
 * until all streams have closed, and only then waits for the process.
 */
#include "common/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

extern char** environ;

namespace {

// Leaves -1 behind, so a second call does nothing and a negative descriptor means closed
// throughout.
void CloseFd(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// The descriptors made for one start; what the test keeps is taken out, the rest is closed.
struct CStartFds {
    int pipes[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}}; // [stream][read end, write end]
    int terminal = -1, secondary = -1;

    // Start swaps the ends it keeps for -1, so this closes the program's ends, or all of them when
    // the start failed. If the test kept a write end open, reading the pipe would never reach its
    // end.
    ~CStartFds()
    {
        for (auto& ends : pipes)
            for (int& fd : ends)
                CloseFd(fd);
        CloseFd(terminal);
        CloseFd(secondary);
    }
};

// Adds what puts the program's standard stream `fd` where `stream` says; false when a pipe or
// terminal cannot be made.
bool Direct(posix_spawn_file_actions_t& actions, int fd, ChildStream stream, const std::string& file, CStartFds& fds)
{
    switch (stream) {
    case ChildStream::Inherit: return true;
    case ChildStream::Null:
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
        return true;
    case ChildStream::File:
        posix_spawn_file_actions_addopen(&actions, fd, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        return true;
    case ChildStream::Pipe:
        // Close-on-exec keeps the original ends out of the program; the copy that dup2 makes as
        // its standard stream does not carry the flag.
        if (pipe2(fds.pipes[fd], O_CLOEXEC) != 0)
            return false;
        posix_spawn_file_actions_adddup2(&actions, fds.pipes[fd][fd == STDIN_FILENO ? 0 : 1], fd);
        return true;
    case ChildStream::Terminal:
        // The first stream sent to the terminal opens it and later ones share the same pair, so
        // input and output meet on one terminal.
        if (fds.terminal < 0) {
            termios raw{};
            cfmakeraw(&raw);
            if (openpty(&fds.terminal, &fds.secondary, nullptr, &raw, nullptr) != 0)
                return false;
            fcntl(fds.terminal, F_SETFD, FD_CLOEXEC);
            fcntl(fds.secondary, F_SETFD, FD_CLOEXEC);
        }
        posix_spawn_file_actions_adddup2(&actions, fds.secondary, fd);
        return true;
    }
    return false;
}

// The pointers lead into `strings`, which must stay alive and unchanged until the spawn is done.
// The null at the end closes the list as exec expects.
std::vector<char*> Pointers(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (std::string& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

CChildProcess::~CChildProcess()
{
    CloseInput();
    // The kill comes first, as Wait would otherwise block for as long as the program runs; waiting
    // afterwards leaves no zombie.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        Wait();
    }
    for (int channel = 0; channel < kChannels; ++channel)
        Close(static_cast<Channel>(channel));
}

bool CChildProcess::Start(const ChildLaunch& launch)
{
    CStartFds fds;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the order they are added, so a relative outputFile or errorFile is
    // opened below this folder.
    if (!launch.folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, launch.folder.c_str());
    const bool directed = Direct(actions, STDIN_FILENO, launch.input, std::string(), fds) &&
                          Direct(actions, STDOUT_FILENO, launch.output, launch.outputFile, fds) &&
                          Direct(actions, STDERR_FILENO, launch.error, launch.errorFile, fds);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<std::string> argv{launch.program};
    argv.insert(argv.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<std::string> environment;
    if (launch.environment)
        environment = *launch.environment;
    std::vector<char*> argvPointers = Pointers(argv), environmentPointers = Pointers(environment);
    // A program that stops reading its input must not end the test with SIGPIPE.
    if (launch.input == ChildStream::Pipe)
        signal(SIGPIPE, SIG_IGN);
    // A stream that could not be directed counts as a failed spawn, so both failures pass through
    // the same clean-up.
    const int spawned = directed
                            ? posix_spawnp(&pid_, launch.program.c_str(), &actions, &attributes, argvPointers.data(),
                                           launch.environment ? environmentPointers.data() : environ)
                            : -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        // A failed spawn may leave pid_ with no defined value; -1 keeps Signal, Wait and the
        // destructor from acting on it.
        pid_ = -1;
        return false;
    }
    std::swap(input_, fds.pipes[STDIN_FILENO][1]);
    if (input_ >= 0)
        fcntl(input_, F_SETFL, O_NONBLOCK); // a write takes what fits and lets the outputs be read
    std::swap(fds_[kOutput], fds.pipes[STDOUT_FILENO][0]);
    std::swap(fds_[kError], fds.pipes[STDERR_FILENO][0]);
    std::swap(fds_[kTerminal], fds.terminal);
    return true;
}

void CChildProcess::Signal(int signal) const
{
    // For kill, 0 and -1 mean whole sets of processes, so nothing is sent before a start or after
    // Wait.
    if (pid_ > 0)
        kill(pid_, signal);
}

bool CChildProcess::Write(std::string_view bytes, std::chrono::milliseconds patience)
{
    if (input_ < 0)
        return false;
    pendingInput_.append(bytes);
    // The condition also holds when the program closed its input, hence the second look at input_.
    // After a timeout the unsent bytes stay pending and go out during later reads.
    return Pump(patience, [this] { return pendingInput_.empty() || input_ < 0; }) && input_ >= 0;
}

void CChildProcess::CloseInput()
{
    pendingInput_.clear();
    CloseFd(input_);
}

std::string CChildProcess::ReadLine(std::chrono::milliseconds patience)
{
    std::string& output = buffers_[kOutput];
    Pump(patience, [&] { return fds_[kOutput] < 0 || output.find('\n') != std::string::npos; });
    const size_t end = output.find('\n');
    if (end == std::string::npos)
        return Take(kOutput);
    std::string line = output.substr(0, end);
    // What follows the line stays for the next read: "a\nb\nc" gives "a" and leaves "b\nc".
    output.erase(0, end + 1);
    return line;
}

std::string CChildProcess::ReadLines(size_t lines, std::chrono::milliseconds patience)
{
    const std::string& output = buffers_[kOutput];
    Pump(patience, [&] {
        return fds_[kOutput] < 0 || static_cast<size_t>(std::count(output.begin(), output.end(), '\n')) >= lines;
    });
    // Takes the whole buffer, so more than `lines` lines come back when the program had already
    // written them.
    return Take(kOutput);
}

std::string CChildProcess::ReadAll(std::chrono::milliseconds patience)
{
    Pump(patience, [this] { return fds_[kOutput] < 0; });
    return Take(kOutput);
}

std::string CChildProcess::ReadErrors(std::chrono::milliseconds patience)
{
    Pump(patience, [this] { return fds_[kError] < 0; });
    return Take(kError);
}

std::string CChildProcess::ReadTerminal(std::chrono::milliseconds patience)
{
    Pump(patience, [this] { return fds_[kTerminal] < 0; });
    return Take(kTerminal);
}

int CChildProcess::Wait()
{
    if (pid_ <= 0)
        return -1;
    int status = 0;
    pid_t waited = 0;
    while ((waited = waitpid(pid_, &status, 0)) < 0 && errno == EINTR) { }
    // Once reaped, the number may be given to another process, so it is forgotten and a second
    // Wait gives -1.
    pid_ = -1;
    if (waited < 0)
        return -1;
    // "exit 3" gives 3, an end by SIGTERM (15) gives 128 + 15 = 143.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool CChildProcess::Pump(std::chrono::milliseconds patience, const std::function<bool()>& done)
{
    // Fixed once for all passes, so a program that keeps trickling output cannot stretch the wait.
    const Clock::time_point deadline = Clock::now() + patience;
    while (!done())
        if (!PumpOnce(deadline))
            return false;
    return true;
}

bool CChildProcess::PumpOnce(Clock::time_point deadline)
{
    pollfd polled[kChannels + 1];
    nfds_t count = 0;
    for (int fd : fds_)
        if (fd >= 0)
            polled[count++] = {fd, POLLIN, 0};
    // Polled only while bytes are pending: a pipe with room is always writable and would keep poll
    // from sleeping.
    if (input_ >= 0 && !pendingInput_.empty())
        polled[count++] = {input_, POLLOUT, 0};
    // Rounded up, so that 0.3 ms left still waits 1 ms instead of counting as the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (count == 0 || left <= 0)
        return false;
    const int ready = poll(polled, count, static_cast<int>(std::min<long long>(left, 1 << 30)));
    // An interrupted poll counts as a pass; Pump comes back with the time left worked out anew.
    if (ready < 0)
        return errno == EINTR;
    if (ready == 0)
        return false;
    for (nfds_t i = 0; i < count; ++i) {
        if (polled[i].revents == 0)
            continue;
        if (polled[i].fd == input_) {
            const ssize_t n = write(input_, pendingInput_.data(), pendingInput_.size());
            if (n > 0)
                pendingInput_.erase(0, static_cast<size_t>(n));
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                CloseInput(); // the program closed its input: the rest can not be handed over
            continue;
        }
        // The position in fds_ is the channel: the descriptor of standard error is found at index
        // 1, which is kError.
        const Channel channel = static_cast<Channel>(std::find(fds_, fds_ + kChannels, polled[i].fd) - fds_);
        char chunk[65536];
        const ssize_t n = read(polled[i].fd, chunk, sizeof chunk);
        if (n > 0)
            buffers_[channel].append(chunk, static_cast<size_t>(n));
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            Close(channel); // the end; a terminal says EIO once the program's side is closed
    }
    return true;
}

void CChildProcess::Close(Channel channel)
{
    CloseFd(fds_[channel]);
}

std::string CChildProcess::Take(Channel channel)
{
    std::string taken;
    taken.swap(buffers_[channel]);
    return taken;
}

ChildOutcome RunChild(const ChildLaunch& launch, const std::string& input, std::chrono::milliseconds patience)
{
    ChildOutcome outcome;
    CChildProcess child;
    if (!child.Start(launch))
        return outcome;
    // Queued directly instead of through Write, so that sending the input and draining the outputs
    // share one deadline.
    child.pendingInput_ = input;
    if (input.empty())
        child.CloseInput();
    // The condition closes the input as soon as the last byte is written; a filter such as `cat`
    // ends its output only after that.
    const bool ended = child.Pump(patience, [&child] {
        if (child.pendingInput_.empty())
            child.CloseInput();
        return child.input_ < 0 && child.fds_[CChildProcess::kOutput] < 0 && child.fds_[CChildProcess::kError] < 0 &&
               child.fds_[CChildProcess::kTerminal] < 0;
    });
    if (!ended)
        child.Signal(SIGKILL); // ran past its time: the outcome says so
    outcome.out = child.Take(CChildProcess::kOutput);
    outcome.err = child.Take(CChildProcess::kError);
    outcome.status = child.Wait();
    return outcome;
}
