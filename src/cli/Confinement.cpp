#include "cli/Confinement.h"

#include "engine/DesktopMimeDatabase.h"
#include "platform/Sandbox.h"

#include <cstdio>
#include <cstdlib>

namespace {

std::string FolderOf(const std::string& file)
{
    const size_t slash = file.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
}

void Confine(const CliOptions& options, const platform::SandboxPolicy& policy)
{
    if (!options.sandbox)
        return;
    const platform::SandboxState state = platform::EnterSandbox(policy);
    if (!state.Full())
        std::fprintf(stderr, "vemorin-cli: confinement: %s\n", platform::DescribeSandbox(state).c_str());
}

} // namespace

void ConfineWalk(const CliOptions& options, const std::string& temporaryFile)
{
    platform::SandboxPolicy policy;
    if (!temporaryFile.empty()) {
        policy.fileFolders.push_back(FolderOf(temporaryFile));
        policy.renameAndRemove = true;
    }
    Confine(options, policy);
}

void ConfineAnalysis(const CliOptions& options, const std::string& temporaryFile)
{
    // The desktop's MIME database is read ahead on a thread of its own, which the file-system
    // rules, binding the calling thread and those it starts, would not reach: it ends first.
    if (options.sandbox)
        CDesktopMimeDatabase::System();
    ConfineWalk(options, temporaryFile);
}

void ConfineDatabaseTool(const CliOptions& options, const std::vector<std::string>& writtenFiles)
{
    platform::SandboxPolicy policy;
    policy.openForWrite = true;
    policy.renameAndRemove = true;
    for (const std::string& file : writtenFiles)
        if (!file.empty())
            policy.writableFolders.push_back(FolderOf(file));
    // The library compiles in $TMPDIR, the C library's anonymous temporary files live in /tmp,
    // and the library's diagnostics are silenced into /dev/null.
    const char* tmp = std::getenv("TMPDIR");
    if (tmp && *tmp)
        policy.writableFolders.push_back(tmp);
    policy.writableFolders.push_back("/tmp");
    policy.writableFiles.push_back("/dev/null");
    Confine(options, policy);
}

std::string ConfinementLine(const CliOptions& options)
{
    if (!options.sandbox)
        return "confinement: off (--no-sandbox)";
    return "confinement: " + platform::DescribeSandbox(platform::ProbeSandbox());
}
