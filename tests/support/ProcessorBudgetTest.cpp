// The processors the process may use: its affinity mask as a child pinned like `taskset -c 0,1`
// sees it, a control group's CPU quota as laid-out cgroup files give it and, where the machine
// lets a test make a group with the cpu controller, as a real group gives it.

#include "platform/ProcessorBudget.h"

#include "common/TempFolder.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The processors of this process's mask, in order.
std::vector<int> AllowedProcessors()
{
    cpu_set_t mask;
    CPU_ZERO(&mask);
    std::vector<int> processors;
    if (sched_getaffinity(0, sizeof mask, &mask) == 0) {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &mask))
                processors.push_back(cpu);
        }
    }
    return processors;
}

// What the function returns in a child process that first ran `prepare`; -1 when prepare
// failed or the child did not end normally.
int InChild(const std::function<bool()>& prepare, const std::function<unsigned()>& measure)
{
    const pid_t child = fork();
    if (child == 0)
        _exit(prepare() ? static_cast<int>(std::min(measure(), 200u)) : 255);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 255)
        return -1;
    return WEXITSTATUS(status);
}

bool PinTo(const std::vector<int>& processors)
{
    cpu_set_t mask;
    CPU_ZERO(&mask);
    for (int cpu : processors)
        CPU_SET(cpu, &mask);
    return sched_setaffinity(0, sizeof mask, &mask) == 0;
}

TEST(ProcessorBudget, FollowsTheAffinityMaskOfAPinnedProcess)
{
    const std::vector<int> allowed = AllowedProcessors();
    if (allowed.size() < 3)
        GTEST_SKIP() << "the process may use fewer than 3 processors";
    const std::vector<int> two(allowed.begin(), allowed.begin() + 2);
    const unsigned quota = platform::CgroupQuotaProcessors("/proc/self/cgroup", platform::CgroupMount());
    const int expected = quota && quota < 2 ? static_cast<int>(quota) : 2;
    EXPECT_EQ(InChild([&] { return PinTo(two); }, platform::AffinityProcessorCount), 2);
    EXPECT_EQ(InChild([&] { return PinTo(two); }, platform::UsableProcessorCount), expected);
    EXPECT_EQ(InChild([&] { return PinTo({allowed[0]}); }, platform::UsableProcessorCount), 1);
}

struct QuotaCase {
    const char* name;
    const char* cpuMax;
    unsigned processors;
};

class QuotaText : public testing::TestWithParam<QuotaCase> { };

TEST_P(QuotaText, GivesWholeProcessorsRoundedUp)
{
    EXPECT_EQ(platform::QuotaProcessors(GetParam().cpuMax), GetParam().processors);
}

INSTANTIATE_TEST_SUITE_P(
    ProcessorBudget, QuotaText,
    testing::Values(QuotaCase{"NoQuota", "max 100000\n", 0}, QuotaCase{"OneWhole", "100000 100000\n", 1},
                    QuotaCase{"OneAndAHalf", "150000 100000\n", 2}, QuotaCase{"AFifth", "20000 100000\n", 1},
                    QuotaCase{"Fifteen", "1500000 100000", 15}, QuotaCase{"ShortPeriod", "30000 10000\n", 3},
                    QuotaCase{"NoPeriod", "100000\n", 0}, QuotaCase{"ZeroPeriod", "100000 0\n", 0},
                    QuotaCase{"NotANumber", "lots 100000\n", 0}, QuotaCase{"Negative", "-5 100000\n", 0},
                    QuotaCase{"Empty", "", 0}),
    [](const testing::TestParamInfo<QuotaCase>& info) { return std::string(info.param.name); });

// A cgroup hierarchy laid out in a folder: the process's group and its parents' cpu.max files.
class LaidOutGroups : public testing::Test {
protected:
    std::string Quota(const std::string& procCgroup) const
    {
        return std::to_string(
            platform::CgroupQuotaProcessors(folder_.Write("proc-cgroup", procCgroup), folder_.Path("fs")));
    }
    void Limit(const std::string& group, const std::string& cpuMax) const
    {
        folder_.Write("fs" + group + "/cpu.max", cpuMax);
    }

    CTempFolder folder_;
};

TEST_F(LaidOutGroups, TheSmallestQuotaOnTheWayToTheRootHolds)
{
    Limit("/machine", "max 100000\n");
    Limit("/machine/box", "250000 100000\n");
    Limit("/machine/box/job", "max 100000\n");
    const std::string v1Lines = "4:memory:/elsewhere\n1:cpu:/\n";
    EXPECT_EQ(Quota(v1Lines + "0::/machine/box/job\n"), "3");
    Limit("/machine/box/job", "120000 100000\n");
    EXPECT_EQ(Quota(v1Lines + "0::/machine/box/job\n"), "2");
    EXPECT_EQ(Quota("0::/machine\n"), "0");
    // A group whose folder is gone still has its parents' quota.
    EXPECT_EQ(Quota("0::/machine/box/gone\n"), "3");
}

TEST_F(LaidOutGroups, NoQuotaWithoutAGroupToReadIt)
{
    Limit("/box", "100000 100000\n");
    EXPECT_EQ(Quota("1:cpu:/box\n"), "0"); // a v1 line only
    EXPECT_EQ(Quota("0::box\n"), "0"); // not a path
    EXPECT_EQ(Quota("0::/../box\n"), "0"); // outside the namespace's root
    EXPECT_EQ(platform::CgroupQuotaProcessors(folder_.Path("missing"), folder_.Path("fs")), 0u);
}

bool WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path);
    out << text;
    out.flush();
    return static_cast<bool>(out);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A real group under the process's own, with the cpu controller and a quota of 1.5 processors.
TEST(ProcessorBudget, FollowsTheQuotaOfARealGroup)
{
    const std::string root = platform::CgroupMount();
    const std::string procCgroup = ReadFile("/proc/self/cgroup");
    const size_t at = procCgroup.find("0::/");
    if (at == std::string::npos)
        GTEST_SKIP() << "the process is in no cgroup v2 group";
    std::string parent = root + procCgroup.substr(at + 3, procCgroup.find('\n', at) - at - 3);
    if (parent.back() == '/')
        parent.pop_back();
    if (ReadFile(parent + "/cgroup.controllers").find("cpu") == std::string::npos ||
        (ReadFile(parent + "/cgroup.subtree_control").find("cpu") == std::string::npos &&
         !WriteFile(parent + "/cgroup.subtree_control", "+cpu")))
        GTEST_SKIP() << "no cpu controller to hand to a group under " << parent;
    const std::string group = parent + "/processor-budget-" + std::to_string(getpid());
    if (mkdir(group.c_str(), 0755) != 0)
        GTEST_SKIP() << "cannot make a group under " << parent;
    const std::vector<int> allowed = AllowedProcessors();
    if (WriteFile(group + "/cpu.max", "150000 100000") && allowed.size() >= 3) {
        const int inGroup = InChild([&] { return WriteFile(group + "/cgroup.procs", "0"); },
                                    platform::UsableProcessorCount);
        // The affinity mask bounds the quota: pinned to one processor, one.
        const int pinned = InChild([&] { return WriteFile(group + "/cgroup.procs", "0") && PinTo({allowed[0]}); },
                                   platform::UsableProcessorCount);
        rmdir(group.c_str());
        EXPECT_EQ(inGroup, 2);
        EXPECT_EQ(pinned, 1);
        return;
    }
    rmdir(group.c_str());
    GTEST_SKIP() << "cannot set a quota in " << group;
}

} // namespace
