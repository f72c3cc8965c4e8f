// vemorin-cli: the analysis of the desktop program on the command line. It identifies the
// given files, folder trees and standard input with the same engine and rows, and writes the
// rows as file(1) does, as JSON or TSV for scripts (each row as soon as it and every row
// before it are done), or in one of the list's export formats.

#include "app/AnalysisOptionsOf.h"
#include "cli/CliOptions.h"
#include "cli/CliOutput.h"
#include "cli/Confinement.h"
#include "cli/ConsoleEvents.h"
#include "cli/DatabaseCommands.h"
#include "cli/DatabaseListing.h"
#include "cli/PathListReader.h"
#include "cli/RowStream.h"
#include "cli/StdinStream.h"
#include "cli/StopHold.h"
#include "cli/UserOptions.h"
#include "cli/WalkListing.h"
#include "database/DatabaseLocation.h"
#include "engine/AnalysisHost.h"
#include "fs/PathUtils.h"
#include "platform/ProcessorBudget.h"
#include "settings/AppOptions.h"
#include "support/TerminalText.h"
#include "support/VersionInfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kExitIdentified = 0, kExitMessages = 1, kExitUsage = 2;

void SetColumns(CResultList& list, bool database)
{
    for (int column = 0; column < kRowTextCount; ++column)
        list.AddColumn(ColumnTitle(column, database), 100);
}

// The user's options (cli/UserOptions.h) with the command line's choices; nothing is written
// to an options file.
AnalysisOptions OptionsOf(const CliOptions& cli, AppOptions options)
{
    options.IncludeSubDirectories = cli.subdirectories;
    options.IncludePeResources = cli.peResources;
    options.EnableFolderExclusionFilters = !cli.exclusionFilters.empty();
    options.FolderExclusionFilters = cli.exclusionFilters;
    options.DisplayAllMatch = cli.allMatches;
    options.LookInsideArchives = cli.archives;
    options.CheckWholeText = cli.checkText;
    AnalysisOptions analysis = AnalysisOptionsOf(options);
    analysis.followLinks = cli.followLinks;
    // Only JSON names the rule of a row.
    analysis.ruleDetails = cli.format == OutputFormat::Json || cli.format == OutputFormat::Jsonl;
    return analysis;
}

// The window's rule (database/DatabaseLocation.h) on the default option when -m is not given.
// A database named with -m is taken against the current folder, like the paths, and must
// exist: the run fails rather than analyse with another database than the one asked for.
bool FindDatabase(const CliOptions& cli, CConsoleEvents& console, std::string& path)
{
    if (!cli.database.empty()) {
        char current[PATH_MAX];
        const bool resolved = getcwd(current, sizeof current) &&
                              ResolvePath(std::string(current) + "/", cli.database, path);
        if (resolved && LocateDatabase(path).notices.empty())
            return true;
        const std::string shown = resolved ? path : cli.database;
        struct stat info { };
        const std::string reason = stat(shown.c_str(), &info) != 0 ? std::strerror(errno)
                                                                   : "neither a folder nor a regular file";
        console.NoticeEscaped("magic database " + TerminalSafe(shown) + " not found (" + reason + ")");
        return false;
    }
    const DatabaseLocation location = LocateDatabase(AppOptions().Database);
    for (const DatabaseNotice& notice : location.notices)
        console.Notice(notice.text);
    path = location.path;
    return location.found != 0;
}

int ListDatabase(const CliOptions& cli, CAnalysisHost& host, const std::string& database, CCliOutput& output)
{
    CMagicEngine& engine = host.Engine();
    bool listed = false;
    {
        // The library may compile the database in the temporary folder first.
        const CStopHold hold;
        if (!engine.LoadLibrary() || !engine.Open(nullptr))
            return kExitMessages;
        // Listing reads the database again and may compile it, in the temporary folder.
        ConfineDatabaseTool(cli, {output.TemporaryFile()});
        listed = engine.ListDatabase(database);
    }
    if (!listed) {
        const std::optional<std::string> reason = engine.GetErrorText();
        std::fprintf(stderr, "vemorin-cli: cannot list the database %s: %s\n", TerminalSafe(database).c_str(),
                     reason && !reason->empty() ? MessageLine(*reason).c_str() : "Unknown error listing database");
        return kExitMessages;
    }
    int error = 0;
    if (IsListExport(cli.format)) {
        error = output.Write(host.List());
    } else {
        output.WriteText(FormatDatabaseListing(host.List(), cli));
        error = output.Finish();
    }
    if (error) {
        output.ReportFailure(error);
        return kExitMessages;
    }
    return kExitIdentified;
}

// One run's analysis: the paths in their order, standard input in its place among them, then
// the list of -T as it is read.
class CAnalysisRun {
public:
    CAnalysisRun(const CliOptions& cli, CAnalysisHost& host, CRowStream& rows, CConsoleEvents& console)
        : cli_(cli), host_(host), rows_(rows), console_(console)
    {
        rows_.SetStdinItem(&stdinItem_);
    }

    // False when standard input or the list could not be read.
    bool Run(CPathListReader* list)
    {
        // The paths up to each "-" are one job, so that the engines are all idle while the one
        // that identifies standard input works.
        for (;;) {
            host_.RunPathFeed([&](std::string& path) { return Next(list, path); }, false);
            if (rows_.Failed() || next_ >= cli_.paths.size())
                break;
            ++next_; // the "-" the job stopped at
            AnalyzeStdin();
        }
        if (list && !list->Problem().empty()) {
            console_.Notice(list->Problem());
            return false;
        }
        return stdinRead_;
    }

private:
    bool Next(CPathListReader* list, std::string& path)
    {
        if (rows_.Failed())
            return false;
        if (next_ < cli_.paths.size()) {
            if (cli_.paths[next_] == "-")
                return false;
            path = cli_.paths[next_++];
            return true;
        }
        return list && list->Next(path);
    }

    void AnalyzeStdin()
    {
        if (!stdinLoaded_) {
            stdinLoaded_ = true;
            const int error = stdin_.Load(STDIN_FILENO);
            if (error) {
                stdinRead_ = false;
                console_.Notice(std::string("cannot read standard input: ") +
                                (error == EFBIG
                                     ? "it holds more than " + std::to_string(CStdinStream::kDefaultLimit >> 20) +
                                           " MiB; name a file instead"
                                     : std::strerror(error)));
            }
        }
        if (stdinRead_)
            host_.AnalyzeItem(stdinItem_);
    }

    const CliOptions& cli_;
    CAnalysisHost& host_;
    CRowStream& rows_;
    CConsoleEvents& console_;
    size_t next_ = 0;
    CStdinStream stdin_;
    const AnalysisItem stdinItem_ = AnalysisItem::ForStream(&stdin_);
    bool stdinLoaded_ = false;
    bool stdinRead_ = true;
};

// Loading may compile the database in the temporary folder, which a stop must not leave there.
bool LoadEngines(CAnalysisHost& host, const std::string& database, size_t engines)
{
    const CStopHold hold;
    return host.LoadEngines(database, engines);
}

// By default one engine per processor the process may use, but no more than a run over a few
// named files (no folder, no list, no standard input) can keep busy: each file is one engine's
// work, and an engine that never gets one only costs its start.
size_t EngineCount(const CliOptions& cli)
{
    if (cli.listDatabase)
        return 1;
    if (cli.engines)
        return cli.engines;
    const size_t usable = platform::UsableProcessorCount();
    const auto folderOrStdin = [](const std::string& path) {
        struct stat info { };
        return path == "-" || (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
    };
    if (!cli.filesFrom.empty() || cli.paths.size() >= usable ||
        std::any_of(cli.paths.begin(), cli.paths.end(), folderOrStdin))
        return usable;
    return std::max<size_t>(1, cli.paths.size());
}

// One database's engines for the paths of --compare-database.
bool LoadFor(const CliOptions& cli, const AppOptions& user, const std::string& database, CAnalysisHost& host,
             CResultList& list)
{
    host.SetOptions(OptionsOf(cli, user));
    SetColumns(list, false);
    return LoadEngines(host, database, EngineCount(cli));
}

int CompareDatabases(const CliOptions& cli, const AppOptions& user, CPathListReader& list)
{
    std::vector<std::string> paths = cli.paths;
    for (std::string path; list.Next(path);)
        paths.push_back(path);
    CConsoleEvents console(false, nullptr);
    if (!list.Problem().empty()) {
        console.Notice(list.Problem());
        return kExitUsage;
    }
    // Both databases are loaded and the output opened before the first path is read.
    CResultList current, other;
    CAnalysisHost currentHost(current, &console), otherHost(other, &console);
    std::string database;
    if (!FindDatabase(cli, console, database) || !LoadFor(cli, user, database, currentHost, current) ||
        !LoadFor(cli, user, cli.compareDatabase, otherHost, other))
        return kExitUsage;
    // A file is replaced only by the whole report, as a list written with -o is. Neither form
    // has a byte-order mark, which is all the sink's format decides here.
    CFileExportSink sink;
    const std::string name = cli.output.empty() ? "standard output" : TerminalSafe(cli.output);
    if (cli.output.empty()) {
        sink.Attach(STDOUT_FILENO, ExportFormat::Csv, false);
    } else if (const int error = sink.Create(cli.output, ExportFormat::Csv)) {
        std::fprintf(stderr, "vemorin-cli: cannot write %s: %s\n", name.c_str(), std::strerror(error));
        return kExitUsage;
    }
    ConfineAnalysis(cli, sink.TemporaryPath());
    currentHost.RunPathList(paths, false);
    otherHost.RunPathList(paths, false);
    const int changed = WriteChangedAnswers(current, other, cli.format, sink);
    if (sink.Error() != 0)
        std::fprintf(stderr, "vemorin-cli: cannot write %s: %s\n", name.c_str(), std::strerror(sink.Error()));
    return changed;
}

int Run(const CliOptions& cli)
{
    // The database tools write their own results; -o names the compiled file there.
    if (!cli.checkDatabase.empty())
        return CheckDatabaseCommand(cli.checkDatabase, [&cli] { ConfineDatabaseTool(cli, {}); });
    if (!cli.compileDatabase.empty())
        return CompileDatabaseCommand(cli.compileDatabase, cli.output, [&cli](const std::vector<std::string>& files) {
            ConfineDatabaseTool(cli, files);
        });
    const UserOptions user = UserOptionsOf(cli);
    if (!user.options) {
        std::fprintf(stderr, "vemorin-cli: %s\n", MessageLine(user.problem).c_str());
        return kExitUsage;
    }
    CCliOutput output(cli);
    // The output is prepared first, so that a destination that cannot be written is known
    // before a list is read from a pipe or a tree is analysed.
    if (cli.compareDatabase.empty()) {
        if (const int error = output.Prepare()) {
            output.ReportFailure(error);
            return kExitMessages;
        }
    }
    CPathListReader list(cli.nulSeparated);
    if (!cli.filesFrom.empty()) {
        if (const int error = list.Open(cli.filesFrom)) {
            std::fprintf(stderr, "vemorin-cli: cannot read %s: %s\n", TerminalSafe(cli.filesFrom).c_str(),
                         std::strerror(error));
            return kExitUsage;
        }
    }
    if (!cli.compareDatabase.empty())
        return CompareDatabases(cli, *user.options, list);
    if (cli.printWalk) {
        // Names read from folders are outside input too.
        ConfineWalk(cli, output.TemporaryFile());
        return PrintWalk(cli, OptionsOf(cli, *user.options), cli.filesFrom.empty() ? nullptr : &list, output);
    }
    CWalkRecordReader walk;
    if (!cli.fromWalk.empty()) {
        if (const int error = walk.Open(cli.fromWalk)) {
            std::fprintf(stderr, "vemorin-cli: cannot read %s: %s\n", TerminalSafe(cli.fromWalk).c_str(),
                         std::strerror(error));
            return kExitUsage;
        }
    }
    CResultList results;
    SetColumns(results, cli.listDatabase);
    const CRowStream* counted = nullptr;
    // A progress line would tear the rows apart on a terminal that shows them.
    const bool progress = isatty(STDERR_FILENO) == 1 && (!cli.output.empty() || isatty(STDOUT_FILENO) != 1);
    CConsoleEvents console(progress, [&counted] { return counted ? counted->RowCount() : 0; });
    CAnalysisHost host(results, &console);
    host.SetOptions(OptionsOf(cli, *user.options));
    std::string database;
    if (!FindDatabase(cli, console, database))
        return kExitMessages;
    if (cli.listDatabase)
        return ListDatabase(cli, host, database, output);
    if (!LoadEngines(host, database, EngineCount(cli)))
        return kExitMessages;
    ConfineAnalysis(cli, output.TemporaryFile());

    CRowStream rows(cli, output, results, host.CancelFlag(),
                    [&console](const std::string& path, const std::string& text) { console.PathNotice(path, text); });
    counted = &rows;
    host.SetRowEvents(&rows);
    CAnalysisRun run(cli, host, rows, console);
    const bool read = rows.Begin() && (cli.fromWalk.empty() ? run.Run(cli.filesFrom.empty() ? nullptr : &list)
                                                            : PlayWalk(host, walk, rows, console));
    console.ClearProgress();
    if (const int error = rows.End()) {
        output.ReportFailure(error);
        return kExitMessages;
    }
    if (!list.Problem().empty() || !walk.Problem().empty())
        return kExitUsage;
    return !read || rows.SawMessage() ? kExitMessages : kExitIdentified;
}

} // namespace

int main(int argc, char** argv)
{
    const ParseOutcome parsed = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.options) {
        std::fprintf(stderr, "vemorin-cli: %s\n", MessageLine(parsed.error).c_str());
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
        std::printf("vemorin-cli %s\n%s\n", text.c_str(), ConfinementLine(cli).c_str());
        return kExitIdentified;
    }
    return Run(cli);
}
