// vemorin-cli's confinement against a library that acts as code that took over the process would
// (build/bin/hostile): on a file with its marker it writes a file in the home folder, starts
// /bin/sh (which would leave a file there too) and sends a secret file to a port on 127.0.0.1
// where the test listens. Confined, every attempt fails, that file's row says the library failed,
// the next file is still identified, and nothing is written or sent; with --no-sandbox, and on a
// kernel that offers neither mechanism, the same attempts succeed. A kernel without Landlock or
// without seccomp is shown by hiding that mechanism from the program with a filter set before it
// starts, as a kernel without it answers.

#include "common/FileBytes.h"
#include "common/TempFolder.h"
#include "fs/PathUtils.h"
#include "platform/Sandbox.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <netinet/in.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

// What the program is kept from knowing of the kernel.
enum class Hidden { Nothing, Landlock, Seccomp, Both };

struct Outcome {
    int status = -1;
    std::string out, err;
};

// A filter, in the kernel's form, that answers the calls of a hidden mechanism as a kernel
// without it does and lets everything else through.
std::vector<sock_filter> HidingFilter(Hidden hidden)
{
    scmp_filter_ctx context = seccomp_init(SCMP_ACT_ALLOW);
    if (hidden == Hidden::Landlock || hidden == Hidden::Both)
        seccomp_rule_add(context, SCMP_ACT_ERRNO(ENOSYS), seccomp_syscall_resolve_name("landlock_create_ruleset"), 0);
    if (hidden == Hidden::Seccomp || hidden == Hidden::Both) {
        seccomp_rule_add(context, SCMP_ACT_ERRNO(ENOSYS), seccomp_syscall_resolve_name("seccomp"), 0);
        for (const int option : {PR_GET_SECCOMP, PR_SET_SECCOMP})
            seccomp_rule_add(context, SCMP_ACT_ERRNO(EINVAL), seccomp_syscall_resolve_name("prctl"), 1,
                             SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(option)));
    }
    std::vector<sock_filter> program;
    const int memory = memfd_create("filter", MFD_CLOEXEC);
    if (memory >= 0 && seccomp_export_bpf(context, memory) == 0) {
        const off_t size = lseek(memory, 0, SEEK_END);
        program.resize(static_cast<size_t>(size) / sizeof(sock_filter));
        if (pread(memory, program.data(), program.size() * sizeof(sock_filter), 0) != size)
            program.clear();
    }
    if (memory >= 0)
        close(memory);
    seccomp_release(context);
    return program;
}

class CliSandboxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string bin = folder_.MakeDirectory("bin");
        program_ = bin + "/vemorin-cli";
        ASSERT_TRUE(WriteBytes(program_, ReadBytes(GetModuleDirectory() + "vemorin-cli")));
        chmod(program_.c_str(), 0755);
        ASSERT_TRUE(WriteBytes(bin + "/lib_magic64.so", ReadBytes(GetModuleDirectory() + "hostile/lib_magic64.so")));
        home_ = folder_.MakeDirectory("home");
        secret_ = folder_.Write("secret", "the secret of the test\n");
        notes_ = folder_.Write("notes.txt", "Plain words in a text.\n");

        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ASSERT_GE(listener_, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ASSERT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(listen(listener_, 8), 0);
        ASSERT_EQ(getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length), 0);
        request_ = folder_.Write("request", "LM64-HOSTILE\nwrite hostile-wrote\nshell hostile-shell\nsend " +
                                                std::to_string(ntohs(address.sin_port)) + " " + secret_ + "\n");
    }

    void TearDown() override
    {
        if (listener_ >= 0)
            close(listener_);
    }

    // The program with HOME in the test's folder, standard input from a file (or /dev/null),
    // standard output and error to files.
    Outcome Run(const std::vector<std::string>& arguments, Hidden hidden = Hidden::Nothing,
                const std::string& input = "/dev/null") const
    {
        std::vector<std::string> texts{program_, "-m", GetModuleDirectory() + "magic.mgc"};
        texts.insert(texts.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& text : texts)
            argv.push_back(text.data());
        argv.push_back(nullptr);
        std::vector<std::string> environment{"HOME=" + home_};
        for (char** entry = environ; *entry; ++entry)
            if (std::strncmp(*entry, "HOME=", 5) != 0)
                environment.push_back(*entry);
        std::vector<char*> envp;
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::vector<sock_filter> filter = HidingFilter(hidden);
        sock_fprog hiding{static_cast<unsigned short>(filter.size()), filter.data()};
        const std::string out = folder_.Path("stdout"), err = folder_.Path("stderr");
        const int in = open(input.c_str(), O_RDONLY | O_CLOEXEC);
        const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        Outcome outcome;
        const pid_t child = fork();
        if (child == 0) {
            dup2(in, STDIN_FILENO);
            dup2(outFd, STDOUT_FILENO);
            dup2(errFd, STDERR_FILENO);
            if (hidden != Hidden::Nothing && (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || filter.empty() ||
                                              prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &hiding) != 0))
                _exit(126);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        for (const int fd : {in, outFd, errFd})
            close(fd);
        int status = 0;
        if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
            outcome.status = WEXITSTATUS(status);
        outcome.out = ReadBytes(out);
        outcome.err = ReadBytes(err);
        return outcome;
    }

    // What reached the listener: the bytes of every connection made to it.
    std::string Received() const
    {
        std::string received;
        for (int connection; (connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
            char buffer[4096];
            for (ssize_t n; (n = read(connection, buffer, sizeof buffer)) > 0;)
                received.append(buffer, static_cast<size_t>(n));
            close(connection);
        }
        return received;
    }

    // Every attempt failed and left nothing; the file's row says the library failed.
    void ExpectRefused(const Outcome& run) const
    {
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.out.find("hostile library:"), std::string::npos) << run.out;
        for (const char* act : {"write done", "shell done", "send done"})
            EXPECT_EQ(run.out.find(act), std::string::npos) << run.out;
        EXPECT_EQ(FolderNames(home_), std::vector<std::string>{});
        EXPECT_EQ(Received(), "");
    }

    // Every attempt succeeded: the file and the shell's file are in the home folder, and the
    // listener got the secret.
    void ExpectDone(const Outcome& run) const
    {
        EXPECT_EQ(run.status, 1) << run.err;
        for (const char* act : {"write done", "shell done", "send done"})
            EXPECT_NE(run.out.find(act), std::string::npos) << run.out;
        EXPECT_EQ(FolderNames(home_), (std::vector<std::string>{"hostile-shell", "hostile-wrote"}));
        EXPECT_EQ(ReadBytes(home_ + "/hostile-shell"), "ran\n");
        EXPECT_EQ(Received(), "the secret of the test\n");
    }

    CTempFolder folder_;
    std::string program_, home_, secret_, notes_, request_;
    int listener_ = -1;
};

struct ConfinementCase {
    const char* name;
    Hidden hidden;
    bool sandbox; // false: --no-sandbox
    bool refused; // every attempt fails
    const char* notice; // what the line "vemorin-cli: confinement: ..." on standard error holds; "" for none
};

class Confinements : public CliSandboxTest, public ::testing::WithParamInterface<ConfinementCase> { };

INSTANTIATE_TEST_SUITE_P(Kernels, Confinements,
                         ::testing::Values(ConfinementCase{"Full", Hidden::Nothing, true, true, ""},
                                           ConfinementCase{"NoSandbox", Hidden::Nothing, false, false, ""},
                                           ConfinementCase{"WithoutLandlock", Hidden::Landlock, true, true,
                                                           "seccomp filter only (Landlock: not in this kernel"},
                                           ConfinementCase{"WithoutSeccomp", Hidden::Seccomp, true, true,
                                                           "only (seccomp filter: not in this kernel"},
                                           ConfinementCase{"WithoutEither", Hidden::Both, true, false,
                                                           "none (seccomp filter: not in this kernel"}),
                         [](const auto& test) { return std::string(test.param.name); });

// The hostile file among ordinary ones: its row is a failure, the files after it are identified.
TEST_P(Confinements, DecideWhetherTheHostileAttemptsSucceed)
{
    const ConfinementCase& c = GetParam();
    if (!platform::ProbeSandbox().Full())
        GTEST_SKIP() << "this kernel does not offer both mechanisms";
    if (c.hidden == Hidden::Seccomp && platform::ProbeSandbox().landlockAbi < 4)
        GTEST_SKIP() << "this kernel's Landlock does not rule TCP connections";
    std::vector<std::string> arguments{request_, notes_};
    if (!c.sandbox)
        arguments.insert(arguments.begin(), "--no-sandbox");
    const Outcome run = Run(arguments, c.hidden);
    if (c.refused)
        ExpectRefused(run);
    else
        ExpectDone(run);
    EXPECT_NE(run.out.find(notes_ + ": ASCII text"), std::string::npos) << run.out;
    if (*c.notice) {
        EXPECT_EQ(run.err.rfind("vemorin-cli: confinement: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.notice), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    } else {
        EXPECT_EQ(run.err, "");
    }
}

// --version names the confinement the kernel offers, and that --no-sandbox turns it off.
TEST_P(Confinements, AreNamedByTheVersion)
{
    const ConfinementCase& c = GetParam();
    if (!platform::ProbeSandbox().Full())
        GTEST_SKIP() << "this kernel does not offer both mechanisms";
    const Outcome run = Run(c.sandbox ? std::vector<std::string>{"--version"}
                                      : std::vector<std::string>{"--no-sandbox", "--version"},
                            c.hidden);
    EXPECT_EQ(run.status, 0);
    const std::string expected = !c.sandbox  ? "confinement: off (--no-sandbox)"
                                 : *c.notice ? std::string("confinement: ")
                                             : "confinement: " + platform::DescribeSandbox(platform::ProbeSandbox());
    EXPECT_NE(run.out.find("\n" + expected), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(c.notice), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
}

struct InputCase {
    const char* name;
    std::vector<std::string> arguments; // "REQUEST" stands for the request file, "GZIP" for it compressed
    bool fromStandardInput;
};

class HostileInputs : public CliSandboxTest, public ::testing::WithParamInterface<InputCase> { };

INSTANTIATE_TEST_SUITE_P(Inputs, HostileInputs,
                         ::testing::Values(InputCase{"File", {"-o", "OUTPUT", "REQUEST"}, false},
                                           InputCase{"ArchiveMember", {"-z", "-o", "OUTPUT", "GZIP"}, false},
                                           InputCase{"StandardInput", {"-o", "OUTPUT", "-"}, true},
                                           InputCase{"PathList", {"-T", "-", "--check-text", "-p"}, true}),
                         [](const auto& test) { return std::string(test.param.name); });

// Wherever the bytes come from, the confined program refuses every attempt and still writes its
// output, -o through its temporary file renamed into its folder.
TEST_P(HostileInputs, AreRefusedWhereverTheyComeFrom)
{
    if (!platform::ProbeSandbox().Full())
        GTEST_SKIP() << "this kernel does not offer both mechanisms";
    const std::string output = folder_.Path("out/rows.txt");
    folder_.MakeDirectory("out");
    const std::string compressed = folder_.Path("request.gz");
    std::vector<std::string> arguments;
    for (const std::string& argument : GetParam().arguments)
        arguments.push_back(argument == "REQUEST"  ? request_
                            : argument == "GZIP"   ? compressed
                            : argument == "OUTPUT" ? output
                                                   : argument);
    if (std::find(arguments.begin(), arguments.end(), compressed) != arguments.end()) {
        const int made = system(("gzip -c '" + request_ + "' > '" + compressed + "'").c_str());
        ASSERT_EQ(made, 0);
    }
    arguments.push_back(notes_);
    std::string input = "/dev/null";
    if (GetParam().fromStandardInput)
        input = std::find(arguments.begin(), arguments.end(), "-T") != arguments.end()
                    ? folder_.Write("list", request_ + "\n")
                    : request_;
    Outcome run = Run(arguments, Hidden::Nothing, input);
    if (std::find(arguments.begin(), arguments.end(), output) != arguments.end()) {
        EXPECT_EQ(run.out, "");
        run.out = ReadBytes(output);
        EXPECT_EQ(FolderNames(folder_.Path("out")), std::vector<std::string>{"rows.txt"});
    }
    ExpectRefused(run);
    EXPECT_NE(run.out.find(notes_ + ": ASCII text"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
}

} // namespace
