// The analysis options that the window and the command line take from the user's options.

#include "app/AnalysisOptionsOf.h"

#include "settings/AppOptions.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Sets one bit per category at its index; a category listed twice changes nothing.
ResourceCategorySet SetOf(const std::vector<ResourceCategory>& categories)
{
    ResourceCategorySet set;
    for (ResourceCategory category : categories)
        set.set(IndexOf(category));
    return set;
}

// The kinds without a report switch: they are always reported.
const ResourceCategorySet kWithoutSwitch = SetOf(
    {ResourceCategory::DlgInclude, ResourceCategory::PlugPlay, ResourceCategory::Vxd, ResourceCategory::Image,
     ResourceCategory::WindowsExecutable, ResourceCategory::Audio, ResourceCategory::Video});

TEST(AnalysisOptionsOf, TakesTheDefaultsOfTheProgram)
{
    // Default-constructed options stand for a user who has changed nothing, so this pins the
    // defaults as they come out of the conversion.
    const AnalysisOptions options = AnalysisOptionsOf(AppOptions());
    EXPECT_TRUE(options.includeSubDirectories);
    EXPECT_FALSE(options.enableFolderExclusionFilters);
    EXPECT_FALSE(options.includePeResources);
    EXPECT_FALSE(options.displayAllMatch);
    EXPECT_EQ(IdentifyOptionsOf(options), 0u);
    EXPECT_EQ(options.hiddenResources, SetOf({ResourceCategory::Version, ResourceCategory::Manifest}));
    EXPECT_FALSE(options.lookInsideArchives);
    EXPECT_EQ(options.archiveLimits.maxMembers, 100000u);
    // The cap is in bytes: 1024 megabytes shifted by 20 bits is 1073741824.
    EXPECT_EQ(options.archiveLimits.maxBytes, uint64_t{1024} << 20);
    EXPECT_EQ(options.archiveLimits.maxDepth, 8);
    EXPECT_FALSE(options.checkWholeText);
}

TEST(AnalysisOptionsOf, FollowsEveryChoice)
{
    AppOptions app;
    // The switches and caps set here differ from the defaults checked above, so a field the
    // conversion ignored would fail the test.
    app.IncludeSubDirectories = 0;
    app.EnableFolderExclusionFilters = 1;
    app.FolderExclusionFilters = "*.exe; *.dll";
    app.IncludePeResources = 1;
    app.DisplayAllMatch = 1;
    app.LookInsideArchives = 1;
    app.ArchiveMaxMembers = 12;
    app.ArchiveMaxMegabytes = 3;
    app.CheckWholeText = 1;
    const AnalysisOptions options = AnalysisOptionsOf(app);
    EXPECT_FALSE(options.includeSubDirectories);
    EXPECT_TRUE(options.enableFolderExclusionFilters);
    EXPECT_EQ(options.folderExclusionFilters, "*.exe; *.dll");
    EXPECT_TRUE(options.includePeResources);
    // Equality, not a bit test: no other identify option may be switched on along with this one.
    EXPECT_EQ(IdentifyOptionsOf(options), IdentifyOptions{DisplayAllMatch});
    EXPECT_TRUE(options.lookInsideArchives);
    EXPECT_EQ(options.archiveLimits.maxMembers, 12u);
    // 3 megabytes become 3145728 bytes.
    EXPECT_EQ(options.archiveLimits.maxBytes, uint64_t{3} << 20);
    EXPECT_TRUE(options.checkWholeText);
}

// Caps of 0 or below would list nothing: they keep the defaults.
TEST(AnalysisOptionsOf, KeepsTheDefaultCapsForValuesBelowOne)
{
    AppOptions app;
    // Covers both sides of the rule: zero as the boundary and a negative number below it.
    app.ArchiveMaxMembers = 0;
    app.ArchiveMaxMegabytes = -5;
    const AnalysisOptions options = AnalysisOptionsOf(app);
    EXPECT_EQ(options.archiveLimits.maxMembers, ArchiveLimits().maxMembers);
    EXPECT_EQ(options.archiveLimits.maxBytes, ArchiveLimits().maxBytes);
}

// Each report switch hides a kind of its own, and with every switch off only the kinds that
// have no switch are still reported.
TEST(AnalysisOptionsOf, GivesEachReportSwitchItsOwnKind)
{
    AppOptions all;
    // These pointers lead into the object all, so writing through one changes the options
    // converted next.
    std::vector<int*> switches = {&all.ReportPeResourceUnknown, &all.ReportPeResourceVersion,
                                  &all.ReportPeResourceManifest};
    for (size_t i = 0; i < AppOptions::kReportPeResourceTypeCount; ++i)
        switches.push_back(all.ReportPeResourceType(i));
    // Needed because version and manifest are hidden by default; the loop below relies on every
    // switch starting out on.
    for (int* report : switches)
        *report = 1;
    // An assertion that stops the test, since the single-switch checks mean nothing if something
    // is hidden already.
    ASSERT_TRUE(AnalysisOptionsOf(all).hiddenResources.none());

    ResourceCategorySet seen;
    // Turns off one switch at a time and restores it, so that whatever is hidden comes from that
    // switch alone.
    for (int* report : switches) {
        *report = 0;
        const ResourceCategorySet hidden = AnalysisOptionsOf(all).hiddenResources;
        *report = 1;
        EXPECT_EQ(hidden.count(), 1u);
        // An overlap with the kinds seen so far would mean that two switches control the same
        // kind.
        EXPECT_TRUE((hidden & seen).none()) << hidden;
        seen |= hidden;
    }
    for (int* report : switches)
        *report = 0;
    EXPECT_EQ(AnalysisOptionsOf(all).hiddenResources, ~kWithoutSwitch);
    // The single switches together must reach every kind outside the exception list, so a kind
    // that gets neither a switch nor a place in that list fails here.
    EXPECT_EQ(seen, ~kWithoutSwitch);
}

} // namespace
