#pragma once
// How many processors the process may keep busy at once: the ones its affinity mask lets it run
// on (taskset, a container's cpuset), fewer when its control group's CPU quota (cgroup v2
// cpu.max, here or in a parent group) gives it less time than that. The machine's processor
// count says nothing of either, and engines beyond the budget only wait, each holding its memory.

#include <string>
#include <string_view>

namespace platform {

// At least 1; the affinity count when the control group cannot be read or sets no quota.
unsigned UsableProcessorCount();

// The processors of the affinity mask; the machine's count when the mask cannot be read.
unsigned AffinityProcessorCount();

// The smallest quota on the way from the process's group to the root, as whole processors
// rounded up (at least 1), or 0 when no group on the way sets one or nothing can be read.
// cgroupFile is what /proc/self/cgroup holds, root the folder where the cgroup v2 hierarchy
// is mounted; both are parameters so that a laid-out copy can stand in for them.
unsigned CgroupQuotaProcessors(const std::string& cgroupFile, const std::string& root);

// Where the cgroup v2 hierarchy is mounted (/proc/self/mountinfo): /sys/fs/cgroup on a unified
// system, often /sys/fs/cgroup/unified beside the v1 hierarchies of a hybrid one.
std::string CgroupMount();

// One cpu.max file's text, "QUOTA PERIOD" or "max PERIOD": the processors the quota amounts to,
// rounded up and at least 1, or 0 for no quota and for text that is not of that form.
unsigned QuotaProcessors(std::string_view cpuMax);

} // namespace platform
