#include "platform/posix/SeccompFilter.h"

#include <fcntl.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

namespace platform {

namespace {

// Calls that only read, wait, keep time, manage the process's own memory, signals and threads,
// or write to a descriptor that is open already (the output, an in-memory file).
constexpr const char* kAllowed[] = {
    // reading and the files' status
    "read", "pread64", "readv", "preadv", "preadv2", "lseek", "close", "close_range", "dup", "dup2", "dup3", "fcntl",
    "fstat", "stat", "lstat", "newfstatat", "statx", "fstatfs", "statfs", "readlink", "readlinkat", "getdents",
    "getdents64", "access", "faccessat", "faccessat2", "fadvise64", "readahead", "getcwd", "chdir", "fchdir", "poll",
    "ppoll", "select", "pselect6",
    // writing through descriptors already open; in-memory files for members and standard input
    "write", "pwrite64", "writev", "pwritev", "pwritev2", "fsync", "fdatasync", "ftruncate", "memfd_create",
    // memory
    "brk", "mmap", "munmap", "mremap", "mprotect", "madvise", "mincore", "msync", "membarrier",
    // threads and their synchronisation
    "futex", "futex_waitv", "set_robust_list", "get_robust_list", "rseq", "set_tid_address", "sched_yield",
    "sched_getaffinity", "sched_getparam", "sched_getscheduler", "getpid", "gettid", "getppid", "getuid", "geteuid",
    "getgid", "getegid", "getresuid", "getresgid", "getgroups", "getpgrp", "getrlimit", "prlimit64", "getrusage",
    "uname", "sysinfo", "getrandom",
    // signals: the crash guard's signal stack and handlers, the stop signals held and raised again
    "rt_sigaction", "rt_sigprocmask", "rt_sigreturn", "rt_sigpending", "rt_sigtimedwait", "rt_sigsuspend",
    "sigaltstack", "restart_syscall",
    // clocks and sleeps
    "clock_gettime", "clock_getres", "clock_nanosleep", "nanosleep", "gettimeofday", "time",
    // the end
    "exit", "exit_group"};

// A sanitizer build checks for leaks at exit by stopping the threads from a helper that traces
// them, and tells whether memory may be read by writing it to a pipe; its reports are symbolised
// by a helper program, which stays refused.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizerBuild = true;
#else
constexpr bool kSanitizerBuild = false;
#endif
constexpr const char* kSanitizerAllowed[] = {"ptrace", "wait4", "kill", "tgkill", "tkill", "prctl", "pipe", "pipe2"};

class CFilter {
public:
    CFilter() : context_(seccomp_init(SCMP_ACT_ERRNO(EPERM))) { }
    ~CFilter()
    {
        if (context_)
            seccomp_release(context_);
    }
    CFilter(const CFilter&) = delete;
    CFilter& operator=(const CFilter&) = delete;

    bool Valid() const { return context_ != nullptr; }
    scmp_filter_ctx Context() const { return context_; }

    // 0, or the first error: a call that this architecture does not have is passed over.
    int Allow(const char* name) { return Rule(SCMP_ACT_ALLOW, name, {}); }
    int Answer(const char* name, int error) { return Rule(SCMP_ACT_ERRNO(static_cast<uint32_t>(error)), name, {}); }
    int Allow(const char* name, std::initializer_list<scmp_arg_cmp> conditions)
    {
        return Rule(SCMP_ACT_ALLOW, name, conditions);
    }

    int Error() const { return error_; }

private:
    int Rule(uint32_t action, const char* name, std::initializer_list<scmp_arg_cmp> conditions)
    {
        const int call = seccomp_syscall_resolve_name(name);
        if (call == __NR_SCMP_ERROR)
            return 0;
        const int rc = seccomp_rule_add_array(context_, action, call, static_cast<unsigned>(conditions.size()),
                                              conditions.size() ? conditions.begin() : nullptr);
        if (rc < 0 && error_ == 0)
            error_ = -rc;
        return rc < 0 ? -rc : 0;
    }

    scmp_filter_ctx context_;
    int error_ = 0;
};

// Any of these bits makes an open one that may change a file. O_TMPFILE holds O_DIRECTORY,
// which a read of a folder sets too: its own bit alone is tested.
constexpr scmp_datum_t kTmpFileBit = O_TMPFILE & ~O_DIRECTORY;
constexpr scmp_datum_t kWritingOpen = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND | kTmpFileBit;

void AllowOpening(CFilter& filter, bool forWrite)
{
    if (forWrite) {
        for (const char* name : {"open", "openat", "creat", "mkdir", "mkdirat", "rmdir", "fchmod", "fchown"})
            filter.Allow(name);
    } else {
        filter.Allow("open", {SCMP_A1(SCMP_CMP_MASKED_EQ, kWritingOpen, 0)});
        filter.Allow("openat", {SCMP_A2(SCMP_CMP_MASKED_EQ, kWritingOpen, 0)});
    }
    // Its flags lie in a structure the filter cannot read; the C library falls back to openat.
    filter.Answer("openat2", ENOSYS);
}

// New threads only: a clone that shares memory, files and signal handlers as a thread does, never
// a new process. clone3 passes its flags in a structure the filter cannot read, so it is answered
// as a kernel without it is, and the C library falls back to clone.
void AllowThreads(CFilter& filter)
{
    constexpr scmp_datum_t kThread = CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND | CLONE_THREAD;
    filter.Allow("clone", {SCMP_A0(SCMP_CMP_MASKED_EQ, kThread, kThread)});
    filter.Answer("clone3", ENOSYS);
    if (kSanitizerBuild) {
        // The leak checker's helper: memory and files shared, not traced, no thread of the group.
        constexpr scmp_datum_t kTracer = CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_UNTRACED;
        filter.Allow("clone", {SCMP_A0(SCMP_CMP_EQ, kTracer)});
    }
}

void AllowSignalsToSelf(CFilter& filter)
{
    // raise() after a stop signal's handler, and the threads' own signals; no other process.
    const auto self = static_cast<scmp_datum_t>(getpid());
    filter.Allow("tgkill", {SCMP_A0(SCMP_CMP_EQ, self)});
    filter.Allow("kill", {SCMP_A0(SCMP_CMP_EQ, self)});
}

void AllowTerminalQueries(CFilter& filter)
{
    // Whether a descriptor is a terminal and how wide it is; never TIOCSTI, which would type
    // into the user's terminal.
    for (const unsigned long request : {TCGETS, TIOCGWINSZ, FIONREAD})
        filter.Allow("ioctl", {SCMP_A1(SCMP_CMP_EQ, request)});
    // A thread's name; nothing else of prctl.
    for (const int option : {PR_SET_NAME, PR_GET_NAME, PR_GET_DUMPABLE})
        filter.Allow("prctl", {SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(option))});
}

} // namespace

bool SeccompFilterAvailable(std::string& problem)
{
    if (prctl(PR_GET_SECCOMP, 0, 0, 0, 0) < 0) {
        problem = std::string("not in this kernel (") + std::strerror(errno) + ")";
        return false;
    }
    uint32_t action = SECCOMP_RET_ERRNO;
    if (syscall(SYS_seccomp, SECCOMP_GET_ACTION_AVAIL, 0, &action) != 0 && errno != ENOSYS && errno != EINVAL) {
        problem = std::string("refused (") + std::strerror(errno) + ")";
        return false;
    }
    return true;
}

int LoadSeccompFilter(const SandboxPolicy& policy)
{
    CFilter filter;
    if (!filter.Valid())
        return ENOMEM;
    // Every thread at once, or none: a thread left out would be a way around the filter.
    if (const int rc = seccomp_attr_set(filter.Context(), SCMP_FLTATR_CTL_TSYNC, 1); rc < 0)
        return -rc;
    // A call through another architecture's entry (int 0x80 on x86-64), which this program never
    // makes, ends the whole process: ending only its thread would leave a job waiting for it.
    if (const int rc = seccomp_attr_set(filter.Context(), SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS); rc < 0)
        return -rc;
    for (const char* name : kAllowed)
        filter.Allow(name);
    AllowOpening(filter, policy.openForWrite);
    AllowThreads(filter);
    AllowSignalsToSelf(filter);
    AllowTerminalQueries(filter);
    if (policy.renameAndRemove)
        for (const char* name : {"rename", "renameat", "renameat2", "unlink", "unlinkat"})
            filter.Allow(name);
    if (kSanitizerBuild)
        for (const char* name : kSanitizerAllowed)
            filter.Allow(name);
    if (filter.Error())
        return filter.Error();
    const int rc = seccomp_load(filter.Context());
    return rc < 0 ? -rc : 0;
}

} // namespace platform
