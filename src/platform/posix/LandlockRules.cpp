#include "platform/posix/LandlockRules.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

// The system's headers may be older than the running kernel; the values are the kernel's ABI.
#ifndef SYS_landlock_create_ruleset
#define SYS_landlock_create_ruleset 444
#define SYS_landlock_add_rule 445
#define SYS_landlock_restrict_self 446
#endif

namespace platform {

namespace {

constexpr uint32_t kCreateRulesetVersion = 1U << 0;
constexpr int kRulePathBeneath = 1;

// File-system rights by the ABI version that brought them.
constexpr uint64_t kExecute = 1ULL << 0, kWriteFile = 1ULL << 1, kRemoveDir = 1ULL << 4, kRemoveFile = 1ULL << 5,
                   kMakeChar = 1ULL << 6, kMakeDir = 1ULL << 7, kMakeReg = 1ULL << 8, kMakeSock = 1ULL << 9,
                   kMakeFifo = 1ULL << 10, kMakeBlock = 1ULL << 11, kMakeSym = 1ULL << 12;
constexpr uint64_t kRefer = 1ULL << 13; // ABI 2
constexpr uint64_t kTruncate = 1ULL << 14; // ABI 3
constexpr uint64_t kIoctlDev = 1ULL << 15; // ABI 5
// TCP bind and connect (ABI 4), abstract Unix sockets and signals out of the domain (ABI 6).
constexpr uint64_t kNetBindTcp = 1ULL << 0, kNetConnectTcp = 1ULL << 1;
constexpr uint64_t kScopeAbstractUnixSocket = 1ULL << 0, kScopeSignal = 1ULL << 1;

// The kernel's structures as its ABI fixes them; a shorter size tells an older kernel that the
// fields it does not know are not used.
struct RulesetAttributes {
    uint64_t handledAccessFs;
    uint64_t handledAccessNet;
    uint64_t scoped;
};

struct __attribute__((packed)) PathBeneathAttributes {
    uint64_t allowedAccess;
    int32_t parentFd;
};

uint64_t HandledFs(int abi)
{
    uint64_t rights = kExecute | kWriteFile | kRemoveDir | kRemoveFile | kMakeChar | kMakeDir | kMakeReg | kMakeSock |
                      kMakeFifo | kMakeBlock | kMakeSym;
    if (abi >= 2)
        rights |= kRefer;
    if (abi >= 3)
        rights |= kTruncate;
    if (abi >= 5)
        rights |= kIoctlDev;
    return rights;
}

class CFd {
public:
    explicit CFd(int fd) : fd_(fd) { }
    ~CFd()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

// 0, or the error; a path that does not exist (a temporary folder never made) grants nothing.
int AddRule(int ruleset, const std::string& path, uint64_t rights)
{
    const CFd target(open(path.c_str(), O_PATH | O_CLOEXEC));
    if (target.Get() < 0)
        return errno == ENOENT ? 0 : errno;
    PathBeneathAttributes beneath{rights, target.Get()};
    if (syscall(SYS_landlock_add_rule, ruleset, kRulePathBeneath, &beneath, 0) != 0)
        return errno;
    return 0;
}

} // namespace

int LandlockAbiVersion(std::string& problem)
{
    const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, kCreateRulesetVersion);
    if (abi > 0)
        return static_cast<int>(abi);
    problem = errno == EOPNOTSUPP ? "switched off in this kernel"
                                  : std::string("not in this kernel (") + std::strerror(errno) + ")";
    return 0;
}

int RestrictWithLandlock(const SandboxPolicy& policy, int abi)
{
    const uint64_t handled = HandledFs(abi);
    RulesetAttributes attributes{handled, 0, 0};
    size_t size = sizeof attributes.handledAccessFs;
    if (abi >= 4) {
        attributes.handledAccessNet = kNetBindTcp | kNetConnectTcp;
        size += sizeof attributes.handledAccessNet;
    }
    if (abi >= 6) {
        attributes.scoped = kScopeAbstractUnixSocket | kScopeSignal;
        size += sizeof attributes.scoped;
    }
    const CFd ruleset(static_cast<int>(syscall(SYS_landlock_create_ruleset, &attributes, size, 0)));
    if (ruleset.Get() < 0)
        return errno;
    // What a rule on a file may grant; a folder's rule covers everything beneath it.
    const uint64_t fileRights = handled & (kWriteFile | kTruncate | kIoctlDev);
    const uint64_t everyWrite = handled & ~kExecute;
    for (const std::string& folder : policy.fileFolders)
        if (const int error = AddRule(ruleset.Get(), folder, kMakeReg | kRemoveFile))
            return error;
    for (const std::string& folder : policy.writableFolders)
        if (const int error = AddRule(ruleset.Get(), folder, everyWrite))
            return error;
    for (const std::string& file : policy.writableFiles)
        if (const int error = AddRule(ruleset.Get(), file, fileRights))
            return error;
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return errno;
    if (syscall(SYS_landlock_restrict_self, ruleset.Get(), 0) != 0)
        return errno;
    return 0;
}

} // namespace platform
