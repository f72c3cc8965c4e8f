// The summary rows of the resources inside Windows images, through the whole analysis of a
// file: what each kind of resource gives, the options that hide kinds, and damaged images.

#include "engine/AnalysisFixture.h"

#include "engine/FileStream.h"
#include "engine/ResourceTally.h"

#include <algorithm>

namespace {

struct ResourceRow {
    std::string description;
    std::string mimeType;
    uint64_t kind = kPeMatchRow;
};

class ResourceAnalysis : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(rig_.loaded); }

    // The rows of one file analysed as the start-up file, so that its Name is its file name.
    std::vector<RowValue> Analyze(const std::string& path, bool peResources)
    {
        rig_.options.includePeResources = peResources;
        rig_.list.Clear();
        rig_.host.RunSinglePath(path, false);
        return rig_.Rows();
    }

    // The file's rows without its resources, then one row per expected resource summary.
    void ExpectResourceRows(const std::string& path, const std::vector<ResourceRow>& expected)
    {
        const std::vector<RowValue> own = Analyze(path, false);
        ASSERT_FALSE(own.empty());
        const std::vector<RowValue> all = Analyze(path, true);
        ASSERT_GE(all.size(), own.size());
        EXPECT_EQ(std::vector<RowValue>(all.begin(), all.begin() + static_cast<long>(own.size())), own);
        const std::string name = path.substr(path.rfind('/') + 1) + " PE Resource";
        std::vector<RowValue> wanted;
        for (const ResourceRow& row : expected)
            wanted.push_back({{name, row.description, row.mimeType, "", "", path}, row.kind, nullptr});
        EXPECT_EQ(RowsFrom(all, own.size()), wanted);
    }

    CTempFolder folder_;
    CAnalysisRig rig_;
};

struct SampleCase {
    const char* name;
    CPeBuilder::Kind kind;
    ResourceCategorySet hidden;
    std::vector<ResourceRow> rows;
};

void PrintTo(const SampleCase& c, std::ostream* out)
{
    *out << c.name;
}

// What the program hides by default.
ResourceCategorySet VersionAndManifest()
{
    ResourceCategorySet hidden;
    hidden.set(IndexOf(ResourceCategory::Version)).set(IndexOf(ResourceCategory::Manifest));
    return hidden;
}

class SampleImageRows : public ResourceAnalysis, public ::testing::WithParamInterface<SampleCase> { };

// Single icons are not counted, only their group; the PNG type is an image by its name, the DLL
// an executable by what the library makes of it, and the text is counted by its MIME type.
const std::vector<ResourceRow> kVersionAndManifestHiddenRows = {
    {"Icon * 1", ""}, {"Image * 1", ""}, {"Windows Executable Binary * 1", ""}, {"text/plain * 1", "text/plain"}};
const std::vector<ResourceRow> kEveryKindRows = {{"Icon * 1", ""},
                                                 {"Version * 1", ""},
                                                 {"Manifest * 1", ""},
                                                 {"Image * 1", ""},
                                                 {"Windows Executable Binary * 1", ""},
                                                 {"text/plain * 1", "text/plain"}};

INSTANTIATE_TEST_SUITE_P(
    Images, SampleImageRows,
    ::testing::Values(SampleCase{"pe32_version_and_manifest_hidden", CPeBuilder::Kind::Pe32, VersionAndManifest(),
                                 kVersionAndManifestHiddenRows},
                      SampleCase{"pe32_every_kind", CPeBuilder::Kind::Pe32, {}, kEveryKindRows},
                      SampleCase{"pe32plus_version_and_manifest_hidden", CPeBuilder::Kind::Pe32Plus,
                                 VersionAndManifest(), kVersionAndManifestHiddenRows},
                      SampleCase{"pe32plus_every_kind", CPeBuilder::Kind::Pe32Plus, {}, kEveryKindRows}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_P(SampleImageRows, GiveTheSummaryRowsInCategoryOrder)
{
    rig_.options.hiddenResources = GetParam().hidden;
    const std::string path = folder_.Write("sample.exe", SampleImage(GetParam().kind));
    ExpectResourceRows(path, GetParam().rows);
}

// A hidden kind is left out alone; what is counted by MIME type or description always shows.
TEST_F(ResourceAnalysis, HiddenKindsAreLeftOut)
{
    rig_.options.hiddenResources = VersionAndManifest().set(IndexOf(ResourceCategory::Icon));
    const std::string path = folder_.Write("sample.exe", SampleImage(CPeBuilder::Kind::Pe32));
    ExpectResourceRows(path,
                       {{"Image * 1", ""}, {"Windows Executable Binary * 1", ""}, {"text/plain * 1", "text/plain"}});
    rig_.options.hiddenResources.set();
    ExpectResourceRows(path, {{"text/plain * 1", "text/plain"}});
}

// With every match wanted, each match of a resource is counted: by its MIME type when the
// entry that printed it has one, else by its description, the types first.
TEST_F(ResourceAnalysis, EveryMatchOfAResourceIsCounted)
{
    folder_.Write("db/entries", std::string("0\tstring\tVEMO\tVemorin sample, weak entry\n"
                                            "0\tstring\tVEMOR\tVemorin sample, middle entry\n"
                                            "!:mime\tapplication/x-vemorin-middle\n"
                                            "0\tstring\tVEMORIN\tVemorin sample, strong entry\n"
                                            "!:strength +20\n"));
    CAnalysisRig rig(1, folder_.Path("db"));
    ASSERT_TRUE(rig.loaded);
    rig.options.includePeResources = true;
    const std::vector<uint8_t> sample = CPeBuilder::Text(std::string("VEMORIN binary\0\xFF", 16));
    CPeBuilder builder(CPeBuilder::Kind::Pe32);
    builder.AddResource(10, 1, 0x409, sample).AddResource(10, 2, 0x409, sample);
    const std::string path = folder_.Write("sample.exe", builder.Build());
    auto resourceRows = [&] {
        std::vector<std::string> texts;
        for (const RowValue& row : rig.Rows())
            if (IsPeResourceRow(row.kind))
                texts.push_back(row.texts[1] + "|" + row.texts[2]);
        rig.list.Clear();
        return texts;
    };
    rig.SetDisplayAll(true);
    rig.host.RunSinglePath(path, false);
    EXPECT_EQ(resourceRows(),
              (std::vector<std::string>{"application/x-vemorin-middle * 2|application/x-vemorin-middle",
                                        "Vemorin sample, strong entry * 2|", "Vemorin sample, weak entry * 2|"}));
    // The best match alone gets the library's own MIME type for what it does not know.
    rig.SetDisplayAll(false);
    rig.host.RunSinglePath(path, false);
    EXPECT_EQ(resourceRows(), (std::vector<std::string>{"application/octet-stream * 2|application/octet-stream"}));
}

TEST_F(ResourceAnalysis, ContentOfOneTypeIsCountedTogether)
{
    CPeBuilder builder(CPeBuilder::Kind::Pe32Plus);
    builder.AddResource(10, 1, 0x409, CPeBuilder::Text(kResourceText))
        .AddResource(u"NOTES", 2, 0x409, CPeBuilder::Text("More words, for a second count.\n"))
        .AddResource(10, 3, 0x409, DllImage())
        .AddResource(10, 4, 0x409, CPeBuilder::PngImage())
        .AddResource(2, 1, 0x409, std::vector<uint8_t>(64, 0));
    const std::string path = folder_.Write("two-texts.dll", builder.Build());
    ExpectResourceRows(path,
                       {{"Image * 2", ""}, {"Windows Executable Binary * 1", ""}, {"text/plain * 2", "text/plain"}});
}

// Payloads met again in a job (in the other build of a module, twice in one image) are counted
// as their first identification counted them; a payload of the same size or the same start is
// another payload. So a job gives the rows that each file gives in a job of its own.
struct RepeatCase {
    const char* name;
    size_t engines;
    bool displayAll;
};

void PrintTo(const RepeatCase& c, std::ostream* out)
{
    *out << c.name;
}

class RepeatedPayloads : public ResourceAnalysis, public ::testing::WithParamInterface<RepeatCase> { };

INSTANTIATE_TEST_SUITE_P(Jobs, RepeatedPayloads,
                         ::testing::Values(RepeatCase{"one_engine_best_match", 1, false},
                                           RepeatCase{"one_engine_every_match", 1, true},
                                           RepeatCase{"three_engines_best_match", 3, false},
                                           RepeatCase{"three_engines_every_match", 3, true}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_P(RepeatedPayloads, GiveTheRowsOfEachFileAlone)
{
    const std::string text(64, 'w');
    std::vector<uint8_t> binary(64);
    for (size_t i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<uint8_t>(i * 37 + 11);
    std::vector<std::string> paths;
    for (CPeBuilder::Kind kind : {CPeBuilder::Kind::Pe32, CPeBuilder::Kind::Pe32Plus}) {
        CPeBuilder builder(kind);
        builder.AddResource(10, 1, 0x409, CPeBuilder::Text(text))
            .AddResource(10, 2, 0x409, DllImage())
            .AddResource(10, 3, 0x409, CPeBuilder::PngImage())
            .AddResource(u"NOTES", 1, 0x409, CPeBuilder::Text(kResourceText));
        paths.push_back(
            folder_.Write(kind == CPeBuilder::Kind::Pe32 ? "module32.dll" : "module64.dll", builder.Build()));
    }
    CPeBuilder other(CPeBuilder::Kind::Pe32);
    other.AddResource(10, 1, 0x409, binary)
        .AddResource(10, 2, 0x409, CPeBuilder::Text(text))
        .AddResource(10, 3, 0x409, CPeBuilder::Text(text))
        .AddResource(u"NOTES", 1, 0x409, CPeBuilder::Text(std::string(kResourceText) + "\x01\x02 and then some bytes"))
        .AddResource(u"NOTES", 2, 0x409, CPeBuilder::Text(std::string(kResourceText, 20)));
    paths.push_back(folder_.Write("other.exe", other.Build()));

    CAnalysisRig rig(GetParam().engines);
    ASSERT_TRUE(rig.loaded);
    rig.options.includePeResources = true;
    rig.SetDisplayAll(GetParam().displayAll);
    std::vector<RowValue> alone;
    for (const std::string& path : paths) {
        rig.list.Clear();
        rig.host.RunSinglePath(path, false);
        const std::vector<RowValue> rows = rig.Rows();
        alone.insert(alone.end(), rows.begin(), rows.end());
    }
    rig.list.Clear();
    rig.host.RunPathList(paths, false);
    EXPECT_EQ(rig.Rows(), alone);
}

// What the old database made of a payload is forgotten with it, also outside a job.
TEST_F(ResourceAnalysis, AnotherDatabaseCountsPayloadsAnew)
{
    folder_.Write("db/words", std::string("0\tstring\tPlain\\ words\tVemorin words\n"
                                          "!:mime\tapplication/x-vemorin-words\n"));
    CPeBuilder builder(CPeBuilder::Kind::Pe32);
    builder.AddResource(10, 1, 0x409, CPeBuilder::Text(kResourceText));
    const std::string path = folder_.Write("words.exe", builder.Build());
    rig_.options.includePeResources = true;
    rig_.host.RunSinglePath(path, false);
    ASSERT_TRUE(rig_.host.LoadEngines(folder_.Path("db"), 1));
    rig_.list.Clear();
    CFileStream stream(path);
    const AnalysisItem item = AnalysisItem::ForStream(&stream);
    rig_.host.AnalyzeItem(item);
    const std::vector<RowValue> rows = rig_.Rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back().texts[1], "application/x-vemorin-words * 1");
}

TEST_F(ResourceAnalysis, ImageWithoutResourcesGivesOnlyItsOwnRows)
{
    const std::string exe = folder_.Write("plain.exe", CPeBuilder(CPeBuilder::Kind::Pe32).Build());
    ExpectResourceRows(exe, {});
    const std::string text = folder_.Write("notes.txt", std::string(kResourceText));
    ExpectResourceRows(text, {});
}

TEST_F(ResourceAnalysis, ResourcesOfAStreamItemFollowItsRows)
{
    const std::string path = folder_.Write("sample.exe", SampleImage(CPeBuilder::Kind::Pe32));
    rig_.options.includePeResources = true;
    rig_.options.hiddenResources = VersionAndManifest();
    CFileStream stream(path);
    const AnalysisItem item = AnalysisItem::ForStream(&stream);
    EXPECT_TRUE(rig_.host.AnalyzeItem(item));
    const std::vector<RowValue> rows = rig_.Rows();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(BaseRowKind(rows[0].kind), kRowKindMatch);
    EXPECT_NE(rows[0].texts[1].find("PE32"), std::string::npos) << rows[0].texts[1];
    for (const RowValue& row : rows)
        EXPECT_EQ(row.item, &item);
    EXPECT_EQ(rows[4], (RowValue{{" PE Resource", "text/plain * 1", "text/plain", "", "", ""},
                                 kPeMatchRow,
                                 const_cast<AnalysisItem*>(&item)}));

    // A buffer is identified, never walked.
    rig_.list.Clear();
    const std::vector<uint8_t> bytes = SampleImage(CPeBuilder::Kind::Pe32);
    const AnalysisItem buffer = AnalysisItem::ForBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    EXPECT_TRUE(rig_.host.AnalyzeItem(buffer));
    EXPECT_EQ(rig_.Rows().size(), 1u);
}

// Every match of a content resource is counted: by MIME type when it has one, else by its
// description; the types come before the descriptions whatever came first.
TEST(ResourceTally, CountsMatchesByTypeThenDescription)
{
    CResourceTally tally;
    tally.Classify("", "Vemorin sample, third entry");
    tally.Classify("application/x-vemorin-second", "Vemorin sample, second entry");
    tally.Classify(nullptr, "Vemorin sample, third entry");
    tally.Classify("APPLICATION/X-DOSEXEC", "MS-DOS executable");
    tally.Classify("application/vnd.microsoft.portable-executable", "PE32 executable");
    tally.Classify("Image/png", nullptr);
    tally.Classify("audio/x-wav", nullptr);
    tally.Classify("video/mp4", nullptr);
    tally.Classify("", "");
    tally.Classify(nullptr, nullptr);
    tally.Add(ResourceCategory::Unknown);
    ResourceCategorySet hidden;
    const std::vector<ResourceReportRow> rows = tally.Rows(hidden);
    std::vector<std::string> texts;
    for (const ResourceReportRow& row : rows)
        texts.push_back(row.description + "|" + row.mimeType + "|" + (row.isMatch ? "match" : "no match"));
    EXPECT_EQ(texts, (std::vector<std::string>{"Image * 1||match", "Windows Executable Binary * 2||match",
                                               "Audio * 1||match", "Video * 1||match", "Unknown * 3||no match",
                                               "application/x-vemorin-second * 1|application/x-vemorin-second|match",
                                               "Vemorin sample, third entry * 2||match"}));
    hidden.set(IndexOf(ResourceCategory::Unknown));
    EXPECT_EQ(tally.Rows(hidden).size(), rows.size() - 1);
}

// Each resource type decides whether its resources are counted, skipped, or identified.
TEST(ResourceTally, TypesAreCountedSkippedOrIdentified)
{
    EXPECT_EQ(RoleOfResourceType(3).kind, ResourceTypeRole::Skipped);
    EXPECT_EQ(RoleOfResourceType(1).kind, ResourceTypeRole::Skipped);
    EXPECT_EQ(RoleOfResourceType(7).kind, ResourceTypeRole::Skipped);
    EXPECT_EQ(RoleOfResourceType(10).kind, ResourceTypeRole::Content);
    EXPECT_EQ(RoleOfResourceType(99).kind, ResourceTypeRole::Content);
    EXPECT_EQ(RoleOfResourceType(2).category, ResourceCategory::Image);
    EXPECT_EQ(RoleOfResourceType(24).category, ResourceCategory::Manifest);
    EXPECT_EQ(RoleOfResourceType(28).category, ResourceCategory::Ribbon);
    EXPECT_EQ(RoleOfResourceType("\"png\"").category, ResourceCategory::Image);
    EXPECT_EQ(RoleOfResourceType("Tiff").category, ResourceCategory::Image);
    EXPECT_EQ(RoleOfResourceType("registry").category, ResourceCategory::Registry);
    EXPECT_EQ(RoleOfResourceType("TYPELIB\"").category, ResourceCategory::TypeLib);
    EXPECT_EQ(RoleOfResourceType("Mui").category, ResourceCategory::Mui);
    EXPECT_EQ(RoleOfResourceType("PNGS").kind, ResourceTypeRole::Content);
    EXPECT_EQ(RoleOfResourceType(std::string(300, 'A')).kind, ResourceTypeRole::Content);
}

class HostileImageRows : public ResourceAnalysis, public ::testing::WithParamInterface<HostileImage> { };

INSTANTIATE_TEST_SUITE_P(Damage, HostileImageRows, ::testing::ValuesIn(HostileImages()),
                         [](const auto& p) { return p.param.name; });

// The file's own rows come first and stay; whatever follows is a resource summary, and an
// intact part beside the damage is still counted.
TEST_P(HostileImageRows, KeepTheFilesOwnRows)
{
    const std::string path = folder_.Write(GetParam().name + ".exe", GetParam().bytes);
    const std::vector<RowValue> own = Analyze(path, false);
    ASSERT_FALSE(own.empty());
    EXPECT_NE(BaseRowKind(own[0].kind), kRowKindMessage) << own[0].texts[1];
    const std::vector<RowValue> all = Analyze(path, true);
    ASSERT_GE(all.size(), own.size());
    EXPECT_EQ(std::vector<RowValue>(all.begin(), all.begin() + static_cast<long>(own.size())), own);
    const std::vector<RowValue> resources = RowsFrom(all, own.size());
    for (const RowValue& row : resources)
        EXPECT_TRUE(IsPeResourceRow(row.kind)) << ::testing::PrintToString(row);
    const bool icon = std::any_of(resources.begin(), resources.end(),
                                  [](const RowValue& row) { return row.texts[1] == "Icon * 1"; });
    EXPECT_EQ(icon, GetParam().keepsIcon) << ::testing::PrintToString(resources);
    // A directory that cannot be read gives no summary at all.
    if (!GetParam().keepsIcon) {
        EXPECT_TRUE(resources.empty()) << ::testing::PrintToString(resources);
    }
}

} // namespace
