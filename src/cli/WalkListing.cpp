/*
 * Writes a walk as records, or plays records back as a run. PrintWalk hangs a sink on its own
 * host, so each step the host takes goes to the output as it comes, while a feed supplies the
 * paths. PlayWalk feeds a caller's host from the reader instead.
 */
#include "cli/WalkListing.h"

#include "results/ResultList.h"

namespace {

constexpr int kExitDone = 0, kExitMessages = 1, kExitUsage = 2;

} // namespace

int PrintWalk(const CliOptions& cli, const AnalysisOptions& options, CPathListReader* list, CCliOutput& output)
{
    CResultList unused;
    CAnalysisHost host(unused);
    host.SetOptions(options);
    bool messages = false;
    bool failed = false;
    host.SetWalkSink([&](const WalkStep& step) {
        messages = messages || !step.message.empty();
        // The first failed write latches: later steps are dropped, the host is cancelled and the
        // feed below hands out no more paths.
        if (!failed && !output.WriteText(FormatWalkRecord(step))) {
            failed = true;
            host.CancelFlag().Set();
        }
    });
    size_t next = 0;
    host.RunPathFeed(
        [&](std::string& path) {
            if (failed)
                return false;
            if (next < cli.paths.size()) {
                path = cli.paths[next++];
                return true;
            }
            return list && list->Next(path);
        },
        false);
    // Checked before the list, so a run where both fail returns 1.
    if (const int error = output.Finish()) {
        output.ReportFailure(error);
        return kExitMessages;
    }
    if (list && !list->Problem().empty()) {
        CConsoleEvents(false, nullptr).Notice(list->Problem());
        return kExitUsage;
    }
    return messages ? kExitMessages : kExitDone;
}

bool PlayWalk(CAnalysisHost& host, CWalkRecordReader& records, const CRowStream& rows, CConsoleEvents& console)
{
    // A row failure also ends the feed, but leaves Problem() empty and so returns true; the caller
    // learns of it from the rows.
    host.RunWalkFeed([&](WalkStep& step) { return !rows.Failed() && records.Next(step); });
    if (records.Problem().empty())
        return true;
    console.Notice(records.Problem());
    return false;
}
