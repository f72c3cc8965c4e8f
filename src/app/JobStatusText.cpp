#include "app/JobStatusText.h"

#include "results/ListItemData.h"
#include "results/ResultList.h"
#include "support/TerminalText.h"

#include <cmath>
#include <cstdio>
#include <unordered_set>

namespace {

constexpr const char* kSeparator = " \xC2\xB7 "; // a middle dot between spaces

std::string Counted(uint64_t count, const char* one, const char* many)
{
    return GroupedCount(count) + " " + (count == 1 ? one : many);
}

// A folder is shown without its closing slash, except the root.
std::string ShownFolder(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return TerminalSafe(folder);
}

} // namespace

std::string GroupedCount(uint64_t count)
{
    std::string digits = std::to_string(count);
    for (size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, 1, ',');
    return digits;
}

std::string ElapsedText(double seconds)
{
    if (!(seconds >= 0))
        seconds = 0;
    char text[48];
    // Tenths up to a minute, where a tenth still tells something; whole seconds after.
    if (std::round(seconds * 10) < 600) {
        std::snprintf(text, sizeof text, "%.1f s", seconds);
    } else {
        const auto whole = static_cast<uint64_t>(std::llround(seconds));
        std::snprintf(text, sizeof text, "%llu min %02llu s", static_cast<unsigned long long>(whole / 60),
                      static_cast<unsigned long long>(whole % 60));
    }
    return text;
}

JobSummary SummariseJob(const CResultList& list, const JobProgressSnapshot& progress, double seconds, bool cancelled)
{
    JobSummary summary;
    summary.files = progress.files;
    summary.messages = progress.messages;
    summary.seconds = seconds;
    summary.cancelled = cancelled;
    const int count = list.GetItemCount();
    summary.rows = count > 0 ? static_cast<uint64_t>(count) : 0;
    // Every match of a file carries the mark when all matches are shown: a file counts once.
    std::unordered_set<std::string> mismatched;
    for (int row = 0; row < count; ++row) {
        ListItemData data;
        if (!list.GetItemRecord(row, data) || IsDerivedRow(data.kind))
            continue;
        if (BaseRowKind(data.kind) == kRowKindMessage)
            ++summary.messages;
        else if (IsMismatchRow(data.kind))
            mismatched.insert(list.GetItemText(row, kColumnPath));
    }
    summary.mismatches = mismatched.size();
    return summary;
}

std::string SummaryText(const JobSummary& summary)
{
    std::string text = summary.cancelled ? std::string("Cancelled") + kSeparator : std::string();
    text += Counted(summary.rows, "row", "rows") + " from " + Counted(summary.files, "file", "files");
    text += kSeparator + Counted(summary.messages, "message", "messages");
    text += kSeparator + Counted(summary.mismatches, "mismatch", "mismatches");
    text += kSeparator + ElapsedText(summary.seconds);
    return text;
}

std::string ProgressText(const std::string& current, const JobProgressSnapshot& progress, uint64_t rows, double seconds)
{
    std::string text = current.empty() ? std::string("Parsing...") : TerminalSafe(current);
    if (progress.pathsTotal > 1)
        text += kSeparator + GroupedCount(progress.pathsDone) + " of " + GroupedCount(progress.pathsTotal) + " paths";
    text += kSeparator + Counted(progress.files, "file", "files");
    text += kSeparator + Counted(rows, "row", "rows");
    if (!progress.folder.empty())
        text += kSeparator + ShownFolder(progress.folder);
    text += kSeparator + ElapsedText(seconds);
    return text;
}
