#include "platform/ProcessorBudget.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <thread>

namespace platform {

namespace {

// /proc/self/cgroup holds one line per v1 hierarchy besides the v2 one; cpu.max a short line.
constexpr size_t kCgroupFileLimit = 64 << 10;
constexpr size_t kCpuMaxLimit = 256;
constexpr size_t kMountInfoLimit = 1 << 20;
// Deeper than any hierarchy a system builds; ends the walk on a path of nonsense.
constexpr int kMaxDepth = 64;
// The largest mask asked for: 2^17 processors, as far as the kernel's own limit goes.
constexpr int kMaxMaskProcessors = 1 << 17;

// The file's first `limit` bytes, or nothing when it cannot be opened or read whole that far.
bool ReadCapped(const std::string& path, size_t limit, std::string& text)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Grown as the file turns out longer: the cap is far above what these files hold, and
    // clearing it whole costs more than reading them.
    text.assign(std::min<size_t>(limit, 4096), '\0');
    size_t length = 0;
    bool ok = true;
    while (length < limit) {
        if (length == text.size())
            text.resize(std::min(limit, text.size() * 2));
        const ssize_t got = read(fd, text.data() + length, text.size() - length);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            ok = false;
        if (got <= 0)
            break;
        length += static_cast<size_t>(got);
    }
    close(fd);
    text.resize(length);
    return ok;
}

bool ParseNumber(std::string_view text, uint64_t& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// The v2 group's path ("0::/a/b"), empty when the file names none.
std::string UnifiedGroup(std::string_view file)
{
    while (!file.empty()) {
        const size_t end = std::min(file.find('\n'), file.size());
        const std::string_view line = file.substr(0, end);
        if (line.substr(0, 3) == "0::" && line.size() > 3 && line[3] == '/')
            return std::string(line.substr(3));
        file.remove_prefix(std::min(end + 1, file.size()));
    }
    return {};
}

} // namespace

std::string CgroupMount()
{
    std::string info;
    if (ReadCapped("/proc/self/mountinfo", kMountInfoLimit, info)) {
        std::string_view rest = info;
        while (!rest.empty()) {
            const size_t end = std::min(rest.find('\n'), rest.size());
            const std::string_view line = rest.substr(0, end);
            rest.remove_prefix(std::min(end + 1, rest.size()));
            // "ID PARENT MAJ:MIN ROOT MOUNTPOINT OPTIONS... - TYPE SOURCE SUPER"
            const size_t dash = line.find(" - ");
            if (dash == std::string_view::npos || line.substr(dash + 3, 8) != "cgroup2 ")
                continue;
            size_t field = 0, start = 0;
            for (size_t i = 0; i <= dash && field < 5; ++i) {
                if (i == dash || line[i] == ' ') {
                    if (field == 4 && line.substr(start, i - start).find('\\') == std::string_view::npos)
                        return std::string(line.substr(start, i - start));
                    ++field;
                    start = i + 1;
                }
            }
        }
    }
    return "/sys/fs/cgroup";
}

unsigned QuotaProcessors(std::string_view cpuMax)
{
    while (!cpuMax.empty() && (cpuMax.back() == '\n' || cpuMax.back() == ' '))
        cpuMax.remove_suffix(1);
    const size_t space = cpuMax.find(' ');
    if (space == std::string_view::npos)
        return 0;
    uint64_t quota = 0, period = 0;
    if (!ParseNumber(cpuMax.substr(space + 1), period) || period == 0)
        return 0;
    if (cpuMax.substr(0, space) == "max" || !ParseNumber(cpuMax.substr(0, space), quota))
        return 0;
    const uint64_t processors = quota / period + (quota % period != 0);
    return static_cast<unsigned>(std::clamp<uint64_t>(processors, 1, kMaxMaskProcessors));
}

unsigned CgroupQuotaProcessors(const std::string& cgroupFile, const std::string& root)
{
    std::string text;
    if (!ReadCapped(cgroupFile, kCgroupFileLimit, text))
        return 0;
    std::string group = UnifiedGroup(text);
    if (group.empty() || group.find("/..") != std::string::npos)
        return 0;
    unsigned smallest = 0;
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        std::string cpuMax;
        if (ReadCapped(root + group + (group.back() == '/' ? "" : "/") + "cpu.max", kCpuMaxLimit, cpuMax)) {
            const unsigned processors = QuotaProcessors(cpuMax);
            if (processors && (!smallest || processors < smallest))
                smallest = processors;
        }
        if (group == "/")
            break;
        const size_t slash = group.find_last_of('/');
        group.resize(slash == 0 ? 1 : slash);
    }
    return smallest;
}

unsigned AffinityProcessorCount()
{
    // A fixed cpu_set_t holds 1024 processors; a larger machine needs a larger mask.
    for (int processors = CPU_SETSIZE; processors <= kMaxMaskProcessors; processors *= 2) {
        cpu_set_t* mask = CPU_ALLOC(processors);
        if (!mask)
            break;
        const size_t size = CPU_ALLOC_SIZE(processors);
        CPU_ZERO_S(size, mask);
        const int got = sched_getaffinity(0, size, mask);
        const int count = got == 0 ? CPU_COUNT_S(size, mask) : 0;
        const bool tooSmall = got != 0 && errno == EINVAL;
        CPU_FREE(mask);
        if (count > 0)
            return static_cast<unsigned>(count);
        if (!tooSmall)
            break;
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

unsigned UsableProcessorCount()
{
    const unsigned affinity = AffinityProcessorCount();
    const unsigned quota = CgroupQuotaProcessors("/proc/self/cgroup", CgroupMount());
    return quota ? std::min(affinity, quota) : affinity;
}

} // namespace platform
