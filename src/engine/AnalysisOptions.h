#pragma once
// What the analysis needs of the user's options, as plain values. Whoever owns the settings
// (the main window, the command line) fills it before a job; the engine never sees where the
// settings are kept. The defaults walk subfolders and report every resource kind.

#include "engine/EngineTypes.h"
#include "engine/ResourceTally.h"
#include "engine/archive/ArchiveWalk.h"

#include <string>

struct AnalysisOptions {
    bool includeSubDirectories = true;
    // Links to directories inside a walked folder are entered; without it no link is, and a
    // link to a directory is a row of its own.
    bool followLinks = true;
    // Files whose name matches one of the ";"-separated wildcards are skipped while walking.
    bool enableFolderExclusionFilters = false;
    std::string folderExclusionFilters;
    bool includePeResources = false;
    // Every match of an item instead of the best one; the only place the choice is kept.
    bool displayAllMatch = false;
    // Resource kinds left out of an image's summary rows.
    ResourceCategorySet hiddenResources;
    // Every member of an archive or compressed stream (and of a PE resource that is one, with
    // includePeResources) is identified and listed after its file's rows, within the caps.
    bool lookInsideArchives = false;
    ArchiveLimits archiveLimits;
    // A text is read to its end: validity in its encoding, NULs, line endings, longest line.
    bool checkWholeText = false;
    // Each row names the rule that printed it: its source file, line and strength. Without it
    // the database loads without reading libmagic's listing and the sources; every answer,
    // MIME type and extension stays the same.
    bool ruleDetails = true;
};

// The options of every identification, as the engine takes them.
constexpr IdentifyOptions IdentifyOptionsOf(const AnalysisOptions& options)
{
    return options.displayAllMatch ? IdentifyOptions{DisplayAllMatch} : IdentifyOptions{0};
}
