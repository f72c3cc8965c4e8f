#pragma once
// The status bar's words for an analysis job: how far it is while it runs, and what it found
// once it ended ("6,752 rows from 6,700 files · 3 messages · 2 mismatches · 4.1 s"). Counts
// are grouped by thousands; names are shown escaped as the command line prints them.

#include "engine/JobProgress.h"

#include <cstdint>
#include <string>

class CResultList;

struct JobSummary {
    uint64_t rows = 0;
    uint64_t files = 0;
    // Message rows (a file or folder that could not be read) and the engine's messages.
    uint64_t messages = 0;
    // Files whose name's extension stands for another type than their content.
    uint64_t mismatches = 0;
    double seconds = 0;
    bool cancelled = false;
};

// "6,752".
std::string GroupedCount(uint64_t count);
// "0.3 s", "59.9 s", "1 min 05 s".
std::string ElapsedText(double seconds);

// Reads the list once: its rows, its message rows and the files marked as mismatches.
JobSummary SummariseJob(const CResultList& list, const JobProgressSnapshot& progress, double seconds, bool cancelled);
std::string SummaryText(const JobSummary& summary);

// "<current> · 3 of 12 paths · 1,234 files · 1,240 rows · /home/user/Downloads · 2.5 s", the paths
// only when their number is known, the folder once the job has one.
std::string ProgressText(const std::string& current, const JobProgressSnapshot& progress, uint64_t rows,
                         double seconds);
