/*
 * Copies the user's settings into the options that an analysis job runs with, turning int switches
 * into flags and counts into limits. The resource switches go through a table, because the job
 * keeps the opposite sense: a set of what to hide instead of what to report. The archive caps
 * overwrite their defaults only when the user's value is usable.
 */
#include "app/AnalysisOptionsOf.h"

#include "settings/AppOptions.h"

namespace {

// The resource kinds that have a report switch; the others are always reported.
struct ReportSwitch {
    ResourceCategory category;
    // A pointer to a member, not to a value: the table can be constant, and the loop reads the
    // switch from whichever options object it is given.
    int AppOptions::*report;
};

// A category without a row keeps its initial state in hiddenResources, so a new switch has no
// effect until it gets a row here.
constexpr ReportSwitch kReportSwitches[] = {
    {ResourceCategory::Menu, &AppOptions::ReportPeResourceMenu},
    {ResourceCategory::Dialog, &AppOptions::ReportPeResourceDialog},
    {ResourceCategory::StringTable, &AppOptions::ReportPeResourceString},
    {ResourceCategory::Font, &AppOptions::ReportPeResourceFont},
    {ResourceCategory::Accelerator, &AppOptions::ReportPeResourceAccelerator},
    {ResourceCategory::MessageTable, &AppOptions::ReportPeResourceMessageTable},
    {ResourceCategory::Cursor, &AppOptions::ReportPeResourceCursor},
    {ResourceCategory::Icon, &AppOptions::ReportPeResourceIcon},
    {ResourceCategory::Version, &AppOptions::ReportPeResourceVersion},
    {ResourceCategory::AnimatedCursor, &AppOptions::ReportPeResourceAnimatedIconCursor},
    {ResourceCategory::AnimatedIcon, &AppOptions::ReportPeResourceAnimatedIcon},
    {ResourceCategory::Html, &AppOptions::ReportPeResourceHtml},
    {ResourceCategory::Manifest, &AppOptions::ReportPeResourceManifest},
    {ResourceCategory::Ribbon, &AppOptions::ReportPeResourceRibbon},
    {ResourceCategory::Registry, &AppOptions::ReportPeResourceRegistry},
    {ResourceCategory::Mui, &AppOptions::ReportPeResourceMUI},
    {ResourceCategory::TypeLib, &AppOptions::ReportPeResourceTypeLib},
    {ResourceCategory::Unknown, &AppOptions::ReportPeResourceUnknown},
};

} // namespace

AnalysisOptions AnalysisOptionsOf(const AppOptions& options)
{
    AnalysisOptions analysis;
    analysis.includeSubDirectories = options.IncludeSubDirectories != 0;
    analysis.enableFolderExclusionFilters = options.EnableFolderExclusionFilters != 0;
    analysis.folderExclusionFilters = options.FolderExclusionFilters;
    analysis.includePeResources = options.IncludePeResources != 0;
    analysis.displayAllMatch = options.DisplayAllMatch != 0;
    // The sense is inverted: a report switch of 0 sets the category's bit and hides it, any other
    // value clears the bit.
    for (const ReportSwitch& entry : kReportSwitches)
        analysis.hiddenResources.set(IndexOf(entry.category), options.*entry.report == 0);
    analysis.lookInsideArchives = options.LookInsideArchives != 0;
    // A cap of 0 or less would list nothing at all: such a value keeps the default.
    if (options.ArchiveMaxMembers > 0)
        analysis.archiveLimits.maxMembers = static_cast<uint64_t>(options.ArchiveMaxMembers);
    // Megabytes become bytes, widened to 64 bits before the shift: 2048 gives 2147483648, which a
    // 32-bit int could not hold.
    if (options.ArchiveMaxMegabytes > 0)
        analysis.archiveLimits.maxBytes = static_cast<uint64_t>(options.ArchiveMaxMegabytes) << 20;
    analysis.checkWholeText = options.CheckWholeText != 0;
    return analysis;
}
