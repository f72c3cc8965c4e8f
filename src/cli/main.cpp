// vemorin-cli: the analysis of the desktop program on the command line. It identifies the
// given files and folder trees with the same engine, rows and exports, and writes the rows in
// one of the list's export formats, or as JSON.

#include "app/AnalysisOptionsOf.h"
#include "settings/AppOptions.h"
#include "cli/CliOptions.h"
#include "cli/CliOutput.h"
#include "cli/TerminalText.h"
#include "database/DatabaseLocation.h"
#include "cli/DatabaseCommands.h"
#include "engine/AnalysisHost.h"
#include "fs/PathUtils.h"
#include "results/ListExport.h"
#include "support/Prompt.h"
#include "support/Text.h"
#include "support/VersionInfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <thread>

namespace {

constexpr int kExitIdentified = 0, kExitMessages = 1, kExitUsage = 2;

// A progress line on standard error while the analysis runs, when that is a terminal, and the
// engine's messages there too.
class CConsoleEvents : public CAnalysisHostEvents {
public:
    explicit CConsoleEvents(const CResultList& list) : list_(list), progress_(isatty(STDERR_FILENO) == 1) {}
    ~CConsoleEvents() override { ClearProgress(); }

    void OnBusy(CAnalysisHost&, bool) override {}
    void OnStatusText(CAnalysisHost&, const std::string& text) override
    {
        if (!progress_)
            return;
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard<std::mutex> lock(lock_);
        if (now - last_ < std::chrono::milliseconds(100))
            return;
        last_ = now;
        // A file name may hold escape sequences; the terminal must see them as text.
        const std::string shown = std::string(text::CutToCharacters(TerminalSafe(text), 70));
        std::fprintf(stderr, "\r\033[K%d rows  %s", list_.GetItemCount(), shown.c_str());
        shown_ = true;
    }
    void OnMessage(CAnalysisHost&, uint32_t, const std::string& text) override
    {
        ClearProgress();
        std::fprintf(stderr, "vemorin-cli: %s\n", text.c_str());
    }
    void ClearProgress()
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (shown_)
            std::fputs("\r\033[K", stderr);
        shown_ = false;
    }

private:
    const CResultList& list_;
    const bool progress_;
    std::mutex lock_;
    std::chrono::steady_clock::time_point last_{};
    bool shown_ = false;
};

void SetColumns(CResultList& list, bool database)
{
    const char* titles[kRowTextCount] = {database ? "Strength" : "Name", "Description", "Type", "Extension",
                                         "Encoding", database ? "File / Line #" : "Path"};
    for (const char* title : titles)
        list.AddColumn(title, 100);
}

// The program's default options with the command line's choices; nothing is read from or
// written to an options file.
AppOptions OptionsOf(const CliOptions& cli)
{
    AppOptions options;
    options.IncludeSubDirectories = cli.subdirectories;
    options.IncludePeResources = cli.peResources;
    options.EnableFolderExclusionFilters = !cli.exclusionFilters.empty();
    options.FolderExclusionFilters = cli.exclusionFilters;
    options.DisplayAllMatch = cli.allMatches;
    return options;
}

// The window's rule (database/DatabaseLocation.h) on the default option when -m is not given.
// A database named with -m is taken against the current folder, like the paths, and must
// exist: the run fails rather than analyse with another database than the one asked for.
bool FindDatabase(const CliOptions& cli, std::string& path)
{
    if (!cli.database.empty()) {
        char current[PATH_MAX];
        const bool resolved = getcwd(current, sizeof current) && ResolvePath(std::string(current) + "/", cli.database, path);
        if (resolved && LocateDatabase(path).notices.empty())
            return true;
        const std::string shown = resolved ? path : cli.database;
        struct stat info {};
        const std::string reason =
            stat(shown.c_str(), &info) != 0 ? std::strerror(errno) : "neither a folder nor a regular file";
        std::fprintf(stderr, "vemorin-cli: magic database %s not found (%s)\n", TerminalSafe(shown).c_str(),
                     reason.c_str());
        return false;
    }
    const DatabaseLocation location = LocateDatabase(AppOptions().Database);
    for (const DatabaseNotice& notice : location.notices) {
        std::string line; // the box's line breaks as spaces
        for (const char c : notice.text)
            if (c != '\r')
                line += c == '\n' ? ' ' : c;
        std::fprintf(stderr, "vemorin-cli: %s\n", line.c_str());
    }
    path = location.path;
    return location.found != 0;
}

int ExitStatus(const CResultList& list)
{
    for (int row = 0; row < list.GetItemCount(); ++row) {
        uint64_t kind = 0;
        if (list.GetItemData(row, &kind, nullptr) && BaseRowKind(kind) == kRowKindMessage)
            return kExitMessages;
    }
    return kExitIdentified;
}

bool ReadPathList(const std::string& file, std::vector<std::string>& paths)
{
    std::FILE* in = file == "-" ? stdin : std::fopen(file.c_str(), "rb");
    if (!in)
        return false;
    char* line = nullptr;
    size_t capacity = 0;
    for (ssize_t n; (n = getline(&line, &capacity, in)) > 0;) {
        std::string path(line, static_cast<size_t>(n));
        if (path.back() == '\n')
            path.pop_back();
        if (!path.empty())
            paths.push_back(std::move(path));
    }
    std::free(line);
    if (in != stdin)
        std::fclose(in);
    return true;
}

// The rows of the paths as one database gives them.
bool IdentifyWith(const CliOptions& cli, const std::string& database, CResultList& list)
{
    CConsoleEvents events(list);
    CAnalysisHost host(list, &events);
    host.SetOptions(AnalysisOptionsOf(OptionsOf(cli)));
    SetColumns(list, false);
    const size_t engines = cli.engines ? cli.engines : std::max(1u, std::thread::hardware_concurrency());
    if (!host.LoadEngines(database, engines))
        return false;
    host.RunPathList(cli.paths, false);
    return true;
}

int CompareDatabases(const CliOptions& cli)
{
    CResultList current, other;
    std::string database;
    if (!FindDatabase(cli, database) || !IdentifyWith(cli, database, current) ||
        !IdentifyWith(cli, cli.compareDatabase, other))
        return kExitUsage;
    int fd = STDOUT_FILENO;
    if (!cli.output.empty() && (fd = open(cli.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) < 0) {
        std::fprintf(stderr, "vemorin-cli: cannot write %s: %s\n", cli.output.c_str(), std::strerror(errno));
        return kExitUsage;
    }
    const int changed = WriteChangedAnswers(current, other, cli.format, fd);
    if (fd != STDOUT_FILENO)
        close(fd);
    return changed;
}

int Run(CliOptions cli)
{
    // The database tools write their own results; -o names the compiled file there.
    if (!cli.checkDatabase.empty())
        return CheckDatabaseCommand(cli.checkDatabase);
    if (!cli.compileDatabase.empty())
        return CompileDatabaseCommand(cli.compileDatabase, cli.output);
    // The output is prepared first, so that a destination that cannot be written is known
    // before a list is read from a pipe or a tree is analysed.
    CCliOutput output(cli);
    if (cli.compareDatabase.empty()) {
        if (const int error = output.Prepare()) {
            output.ReportFailure(error);
            return kExitMessages;
        }
    }
    if (!cli.filesFrom.empty() && !ReadPathList(cli.filesFrom, cli.paths)) {
        std::fprintf(stderr, "vemorin-cli: cannot read %s: %s\n", cli.filesFrom.c_str(), std::strerror(errno));
        return kExitUsage;
    }
    if (!cli.compareDatabase.empty())
        return CompareDatabases(cli);
    CResultList list;
    CConsoleEvents events(list);
    CAnalysisHost host(list, &events);
    host.SetOptions(AnalysisOptionsOf(OptionsOf(cli)));
    SetColumns(list, cli.listDatabase);
    const size_t engines = cli.listDatabase ? 1 : cli.engines ? cli.engines : std::max(1u, std::thread::hardware_concurrency());
    std::string database;
    if (!FindDatabase(cli, database))
        return kExitMessages;
    if (cli.listDatabase) {
        if (!host.Engine().LoadLibrary() || !host.Engine().Open(nullptr))
            return kExitMessages;
        if (!host.Engine().ListDatabase(database)) {
            const std::optional<std::string> reason = host.Engine().GetErrorText();
            std::fprintf(stderr, "vemorin-cli: cannot list the database %s: %s\n", database.c_str(),
                         reason && !reason->empty() ? reason->c_str() : "Unknown error listing database");
            return kExitMessages;
        }
    } else {
        if (!host.LoadEngines(database, engines))
            return kExitMessages;
        host.RunPathList(cli.paths, false);
    }
    events.ClearProgress();
    if (const int error = output.Write(list)) {
        output.ReportFailure(error);
        return kExitMessages;
    }
    return cli.listDatabase ? kExitIdentified : ExitStatus(list);
}

} // namespace

int main(int argc, char** argv)
{
    const ParseOutcome parsed = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.options) {
        std::fprintf(stderr, "vemorin-cli: %s\n", parsed.error.c_str());
        return kExitUsage;
    }
    const CliOptions& cli = *parsed.options;
    if (cli.help) {
        std::fputs(UsageText(), stdout);
        return kExitIdentified;
    }
    if (cli.version) {
        CVersionInfo version;
        std::string text;
        version.Load(GetModulePath());
        version.QueryString("ProductVersion", text);
        std::printf("vemorin-cli %s\n", text.c_str());
        return kExitIdentified;
    }
    return Run(cli);
}
