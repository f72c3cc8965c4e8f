// vemorin-cli: the analysis of the desktop program on the command line. It identifies the
// given files and folder trees with the same engine, rows and exports, and writes the rows in
// one of the list's export formats, or as JSON.

#include "app/AppOptions.h"
#include "cli/CliOptions.h"
#include "cli/JsonExport.h"
#include "database/DatabaseLocation.h"
#include "engine/AnalysisHost.h"
#include "fs/PathUtils.h"
#include "results/ListExport.h"
#include "support/Prompt.h"
#include "support/Text.h"
#include "support/VersionInfo.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <thread>

namespace {

constexpr int kExitIdentified = 0, kExitMessages = 1, kExitUsage = 2;

// A progress line on standard error while the analysis runs, when that is a terminal.
class CConsoleHost : public CAnalysisHost {
public:
    CConsoleHost(AppOptions& options, CResultList& list)
        : CAnalysisHost(options, list), progress_(isatty(STDERR_FILENO) == 1) {}
    ~CConsoleHost() override { ClearProgress(); }

    void SetStatusText(const std::string& text) override
    {
        if (!progress_)
            return;
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard<std::mutex> lock(lock_);
        if (now - last_ < std::chrono::milliseconds(100))
            return;
        last_ = now;
        const std::string shown = std::string(text::CutToCharacters(text, 70));
        std::fprintf(stderr, "\r\033[K%d rows  %s", List().GetItemCount(), shown.c_str());
        shown_ = true;
    }
    void ShowMessage(uint32_t, const std::string& text) override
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
    const bool progress_;
    std::mutex lock_;
    std::chrono::steady_clock::time_point last_{};
    bool shown_ = false;
};

ExportFormat ListFormat(OutputFormat f)
{
    switch (f) {
    case OutputFormat::Csv: return ExportFormat::Csv;
    case OutputFormat::Xml: return ExportFormat::Xml;
    case OutputFormat::Html: return ExportFormat::Html;
    case OutputFormat::Rtf: return ExportFormat::Rtf;
    default: return ExportFormat::Text;
    }
}

void SetColumns(CResultList& list, bool database)
{
    const char* titles[kRowTextCount] = {database ? "Strength" : "Name", "Description", "Type", "Extension",
                                         "Encoding", database ? "File / Line #" : "Path"};
    for (const char* title : titles)
        list.AddColumn(title, 100);
}

void ApplyOptions(const CliOptions& cli, AppOptions& options, CAnalysisHost& host)
{
    options.IncludeSubDirectories = cli.subdirectories;
    options.IncludePeResources = cli.peResources;
    options.EnableFolderExclusionFilters = !cli.exclusionFilters.empty();
    options.FolderExclusionFilters = cli.exclusionFilters;
    options.DisplayAllMatch = cli.allMatches;
    host.SetIdentifyOptions(cli.allMatches ? IdentifyOptions{DisplayAllMatch} : IdentifyOptions{0});
}

std::string DatabasePath(const CliOptions& cli)
{
    if (cli.database.empty())
        return DefaultDatabasePath();
    return cli.database;
}

// The bytes a saved file of the format holds, so that a redirected output equals a saved list.
bool WriteRows(const CResultList& list, OutputFormat format, int fd)
{
    CFileExportSink sink;
    if (format == OutputFormat::Json) {
        sink.Attach(fd, ExportFormat::Csv, false); // UTF-8, no byte-order mark
        return sink.Write(ExportJson(list)) && sink.Close() == 0;
    }
    sink.Attach(fd, ListFormat(format), false);
    const bool exported = CListExport(list).Export(sink, ListFormat(format), false);
    return sink.Close() == 0 && exported;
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

int Run(CliOptions cli)
{
    if (!cli.filesFrom.empty() && !ReadPathList(cli.filesFrom, cli.paths)) {
        std::fprintf(stderr, "vemorin-cli: cannot read %s: %s\n", cli.filesFrom.c_str(), std::strerror(errno));
        return kExitUsage;
    }
    AppOptions options;
    CResultList list;
    CConsoleHost host(options, list);
    ApplyOptions(cli, options, host);
    SetColumns(list, cli.listDatabase);
    const size_t engines = cli.listDatabase ? 1 : cli.engines ? cli.engines : std::max(1u, std::thread::hardware_concurrency());
    const std::string database = DatabasePath(cli);
    if (cli.listDatabase) {
        if (!host.Engine().LoadLibrary() || !host.Engine().Open(nullptr) || !host.Engine().ListDatabase(database))
            return kExitMessages;
    } else {
        if (!host.LoadEngines(database, engines))
            return kExitMessages;
        host.RunPathList(cli.paths, false);
    }
    host.ClearProgress();
    int fd = STDOUT_FILENO;
    if (!cli.output.empty() && (fd = open(cli.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) < 0) {
        std::fprintf(stderr, "vemorin-cli: cannot write %s: %s\n", cli.output.c_str(), std::strerror(errno));
        return kExitMessages;
    }
    const bool written = WriteRows(list, cli.format, fd);
    if (fd != STDOUT_FILENO)
        close(fd);
    if (!written) {
        std::fprintf(stderr, "vemorin-cli: the output could not be written\n");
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
