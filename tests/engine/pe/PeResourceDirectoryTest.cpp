// Reading and walking resource trees: well-formed ones from the builder, damaged ones written
// by hand into the resource section.
#include <gtest/gtest.h>

#include <functional>

#include "common/PeBuilder.h"
#include "common/TempFolder.h"
#include "engine/SubStream.h"
#include "engine/pe/MemoryStream.h"
#include "engine/pe/PeFileImage.h"
#include "engine/pe/PeResourceDirectory.h"

namespace {

using Kind = CPeBuilder::Kind;
// The high bit of an entry's second field says that the remaining bits are the offset of a further
// directory; without it they are the offset of a data entry. Both offsets count from the start of
// the resource section.
constexpr uint32_t kSubdirectory = 0x80000000u;
// The same bit in an entry's first field says that the remaining bits are the offset of a name;
// without it the field is a numeric id.
constexpr uint32_t kNamed = 0x80000000u;

class CCollector : public CPeResourceEvents {
public:
    // The filter answers true for a type to leave out, while the return value is true for a type
    // to enter, hence the negation. With no filter set, every type is entered.
    bool OnResourceType(CPeResourceDirectory&, const PeResourceId& type) override { return !skip || !(*skip)(type); }
    void OnResource(CPeResourceDirectory&, const PeResource& resource) override { resources.push_back(resource); }
    void OnResourceProblem(CPeResourceDirectory&, PeResourceProblem problem, uint32_t) override
    {
        problems.push_back(problem);
    }

    // Borrowed from the test, which must keep the function alive until the walk has ended.
    std::function<bool(const PeResourceId&)>* skip = nullptr;
    std::vector<PeResource> resources;
    std::vector<PeResourceProblem> problems;
};

// Ids are written in decimal, so the language 0x409 appears as 1033 in the expected paths.
std::string Key(const PeResourceId& id)
{
    return id.named ? id.name : std::to_string(id.id);
}

std::string Path(const PeResource& resource)
{
    return Key(resource.type) + "/" + Key(resource.name) + "/" + Key(resource.language);
}

// Cuts the resource out of the whole file by its file offset and size. Nothing is checked here, so
// the resource must be located and its range must lie within the file.
std::vector<uint8_t> BytesAt(const std::vector<uint8_t>& file, const PeResource& resource)
{
    return {file.begin() + static_cast<ptrdiff_t>(resource.offset),
            file.begin() + static_cast<ptrdiff_t>(resource.offset + resource.size)};
}

// A resource section written record by record; entry i of the directory at d lies at
// d + 16 + 8 i.
struct RawTree {
    // The bytes start as zero, and a zeroed record reads as a directory without entries. Some
    // trees below use such a spot as a target that yields no resource.
    explicit RawTree(size_t size) : bytes(size) { }
    // Writes just the two counts, so entries already in place stay as they are. Calling it again
    // for the same offset changes how many of them belong to the directory.
    RawTree& Directory(uint32_t at, uint16_t named, uint16_t numbered)
    {
        CPeBuilder::Put16(bytes, at + 12, named);
        CPeBuilder::Put16(bytes, at + 14, numbered);
        return *this;
    }
    // Entry 1 of the directory at 0x60 has its name field at 0x60 + 16 + 8 = 0x78 and its target
    // at 0x7C. The directory's counts are not touched, so Directory has to claim the entry.
    RawTree& Entry(uint32_t directory, uint32_t index, uint32_t name, uint32_t target)
    {
        CPeBuilder::Put32(bytes, directory + 16 + 8 * index, name);
        CPeBuilder::Put32(bytes, directory + 20 + 8 * index, target);
        return *this;
    }
    // The data itself is addressed by RVA, unlike directories, names and data entries, which are
    // addressed by their offset in the section.
    RawTree& Data(uint32_t at, uint32_t rva, uint32_t size)
    {
        CPeBuilder::Put32(bytes, at, rva);
        CPeBuilder::Put32(bytes, at + 4, size);
        return *this;
    }
    // The length counts UTF-16 units and no terminator follows: a name of 7 units takes 2 + 14 =
    // 16 bytes.
    RawTree& Name(uint32_t at, const std::u16string& name)
    {
        CPeBuilder::Put16(bytes, at, static_cast<uint16_t>(name.size()));
        for (size_t i = 0; i < name.size(); ++i)
            CPeBuilder::Put16(bytes, at + 2 + 2 * i, static_cast<uint16_t>(name[i]));
        return *this;
    }
    // type 10, name 1, language 0x409, data entry at 0x70 for 4 bytes at 0x80: a sound
    // branch beside the damaged ones.
    RawTree& SoundBranch(uint32_t rootIndex)
    {
        // Branches lie 0x100 apart so that they do not overlap: index 1 puts the name directory at
        // 0x140, the language directory at 0x160, the data entry at 0x180 and the data at 0x190. A
        // tree of 0x400 bytes thus has room for indices 0 to 3. The root's count is left to the
        // caller.
        Entry(0, rootIndex, 10, kSubdirectory | (0x40 + 0x100 * rootIndex));
        const uint32_t names = 0x40 + 0x100 * rootIndex;
        Directory(names, 0, 1).Entry(names, 0, 1, kSubdirectory | (names + 0x20));
        Directory(names + 0x20, 0, 1).Entry(names + 0x20, 0, 0x409, names + 0x40);
        return Data(names + 0x40, CPeBuilder::kResourceRva + names + 0x50, 4);
    }

    std::vector<uint8_t> bytes;
};

struct Walked {
    // Kept beside the events because the offsets of the reported resources refer to these bytes.
    std::vector<uint8_t> file;
    CCollector events;
    // The directory's own record, one bit per kind of problem; events.problems lists the single
    // reports.
    uint32_t problems = 0;
    bool loaded = false;
};

Walked WalkImage(std::vector<uint8_t> file, std::function<bool(const PeResourceId&)>* skip = nullptr)
{
    Walked walked;
    walked.file = std::move(file);
    walked.events.skip = skip;
    // The stream keeps a pointer to the bytes and no copy, so the file has to be in its final
    // place in walked before the stream is made.
    CMemoryStream stream(walked.file);
    CPeImage image(&stream);
    if (!image.Parse())
        return walked;
    CPeResourceDirectory directory;
    walked.loaded = directory.Load(image);
    if (walked.loaded)
        directory.Walk(walked.events);
    // Asked for after the walk, so that the mask can hold what Walk met. It is also filled in when
    // Load refused the directory.
    walked.problems = directory.GetProblems();
    return walked;
}

Walked WalkRaw(const RawTree& tree)
{
    return WalkImage(CPeBuilder().SetRawResourceSection(tree.bytes).Build());
}

} // namespace

class PeResourceKindTest : public ::testing::TestWithParam<Kind> { };

TEST_P(PeResourceKindTest, WalksEveryResourceInDirectoryOrder)
{
    const std::vector<uint8_t> dll = CPeBuilder().SetDll(true).Build();
    Walked walked = WalkImage(CPeBuilder::WithEveryKindOfResource(GetParam(), dll).Build());
    ASSERT_TRUE(walked.loaded);
    EXPECT_EQ(walked.problems, 0u);
    std::vector<std::string> paths;
    // The size, order and place of the resources are checked apart: the paths prove the order, and
    // the indices used below rely on it.
    for (const PeResource& resource : walked.events.resources) {
        paths.push_back(Path(resource));
        EXPECT_TRUE(resource.located) << Path(resource);
        EXPECT_EQ(resource.level, 1);
        EXPECT_FALSE(resource.truncated);
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"PNG/LOGO/1033", "3/1/1033", "3/2/1033", "3/3/1033", "3/4/1033",
                                               "10/1/1033", "10/2/1031", "14/1/1033", "16/1/1033", "24/1/1033"}));
    ASSERT_EQ(walked.events.resources.size(), 10u);
    EXPECT_EQ(BytesAt(walked.file, walked.events.resources[0]), CPeBuilder::PngImage());
    // Index 5 is 10/1/1033, the embedded DLL; index 6 is 10/2/1031, the text, and index 9 is
    // 24/1/1033, the manifest.
    EXPECT_EQ(BytesAt(walked.file, walked.events.resources[5]), dll);
    EXPECT_EQ(BytesAt(walked.file, walked.events.resources[6]), CPeBuilder::Text("plain words\n"));
    EXPECT_EQ(BytesAt(walked.file, walked.events.resources[9]), CPeBuilder::Manifest());
}

INSTANTIATE_TEST_SUITE_P(Kinds, PeResourceKindTest, ::testing::Values(Kind::Pe32, Kind::Pe32Plus),
                         [](const auto& test) { return test.param == Kind::Pe32 ? "Pe32" : "Pe32Plus"; });

// The road that resource analysis takes: the file's own stream, a view per resource.
TEST(PeResourceFileTest, ResourcesReadThroughViewsOfTheOpenFile)
{
    CTempFolder folder;
    const std::vector<uint8_t> dll = CPeBuilder(Kind::Pe32Plus).SetDll(true).Build();
    CPeFileImage image;
    ASSERT_TRUE(image.OpenFile(folder.Write("app.exe", CPeBuilder::WithEveryKindOfResource(Kind::Pe32, dll).Build())));
    CPeResourceDirectory directory;
    ASSERT_TRUE(directory.Load(image));
    CCollector events;
    ASSERT_TRUE(directory.Walk(events));
    const PeResource& raw = events.resources.at(5);
    CSubStream view(*image.GetStream(), raw.offset, raw.size);
    // Ten bytes more than the resource holds are asked for, so a view that ran on into the file
    // behind it would return too many.
    std::vector<uint8_t> read(dll.size() + 10);
    uint64_t got = 0;
    ASSERT_TRUE(view.Read(0, read.size(), read.data(), got));
    read.resize(got);
    EXPECT_EQ(read, dll);
    EXPECT_TRUE(image.GetStream()->IsOpen());
}

TEST(PeResourceNameTest, NamesBecomeUtf8)
{
    CPeBuilder builder;
    // U+1F600 is stored as two UTF-16 units and must become one sequence of four bytes. The lone
    // surrogate 0xD800 has no UTF-8 form and must become U+FFFD, the bytes EF BF BD, with the x
    // behind it kept.
    builder.AddResource(u"Bild\u00E4", u"\U0001F600", 0x409, CPeBuilder::Text("a"))
        .AddResource(u"\xD800x", 7, 0x409, CPeBuilder::Text("b"));
    Walked walked = WalkImage(builder.Build());
    ASSERT_EQ(walked.events.resources.size(), 2u);
    EXPECT_EQ(walked.events.resources[0].type.name, "Bild\xC3\xA4");
    EXPECT_EQ(walked.events.resources[0].name.name, "\xF0\x9F\x98\x80");
    EXPECT_EQ(walked.events.resources[1].type.name, "\xEF\xBF\xBDx");
    EXPECT_TRUE(walked.events.resources[1].type.named);
    EXPECT_FALSE(walked.events.resources[1].name.named);
}

TEST(PeResourceTypeFilterTest, RefusedTypeIsNotWalked)
{
    std::function<bool(const PeResourceId&)> skip = [](const PeResourceId& type) {
        return !type.named && type.id == 3;
    };
    // The icon group brings resources of type 3 as well as the group of type 14. With type 3
    // refused, the group alone is left.
    Walked walked = WalkImage(CPeBuilder().AddIconGroup(1, 0, 4).Build(), &skip);
    ASSERT_EQ(walked.events.resources.size(), 1u);
    EXPECT_EQ(walked.events.resources[0].type.id, 14u);
}

// Sizes and offsets taken from a damaged file are checked before anything is allocated or
// read for them.
struct LoadCase {
    const char* name;
    // Changes the finished file in place; the layout tells where the builder put the headers and
    // the resource section.
    std::function<void(std::vector<uint8_t>&, const PeLayout&)> damage;
};

void PrintTo(const LoadCase& c, std::ostream* out)
{
    *out << c.name;
}

class PeResourceLoadTest : public ::testing::TestWithParam<LoadCase> { };

TEST_P(PeResourceLoadTest, DamagedDirectoryIsNotLoaded)
{
    CPeBuilder builder;
    builder.AddResource(10, 1, 0x409, CPeBuilder::Text("data"));
    std::vector<uint8_t> file = builder.Build();
    GetParam().damage(file, builder.GetLayout());
    CMemoryStream stream(file);
    CPeImage image(&stream);
    // The damage must leave the headers readable, or the test would end here and say nothing about
    // Load.
    ASSERT_TRUE(image.Parse());
    CPeResourceDirectory directory;
    EXPECT_FALSE(directory.Load(image));
    EXPECT_FALSE(directory.IsLoaded());
    CCollector events;
    EXPECT_FALSE(directory.Walk(events));
    // A size field of 0xFFFFFFFF passed on to a read would show up here as the largest count. The
    // floor of 4096 leaves room for reads of a fixed size that are larger than this small file.
    EXPECT_LE(stream.LargestRead(), std::max<uint64_t>(file.size(), 4096));
    EXPECT_FALSE(stream.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Damages, PeResourceLoadTest,
    ::testing::Values(LoadCase{"SizeOf4GiB",
                               [](auto& file, const auto& layout) {
                                   // Each data directory takes 8 bytes and the resource one has
                                   // index 2, so its RVA lies at 16 and its size at 20.
                                   CPeBuilder::Put32(file, layout.dataDirectoryOffset + 20, 0xFFFFFFFF);
                               }},
                      LoadCase{"SizeOneByteBeyondTheFile",
                               [](auto& file, const auto& layout) {
                                   // The exact rest of the file plus one. With the section at
                                   // 0x600 in a file of 0x800 bytes this gives 0x201, the smallest
                                   // size that no longer fits.
                                   const auto size = static_cast<uint32_t>(file.size() - layout.resourceOffset + 1);
                                   CPeBuilder::Put32(file, layout.dataDirectoryOffset + 20, size);
                               }},
                      LoadCase{"OffsetBeyondTheFile",
                               [](auto& file, const auto& layout) {
                                   // Section headers are 40 bytes long, so this is the second
                                   // section's header, and the field at 20 is the file offset of
                                   // its data.
                                   CPeBuilder::Put32(file, layout.sectionTableOffset + 40 + 20, 0x7FFFFFF0);
                               }},
                      LoadCase{"AddressInNoSection",
                               [](auto& file, const auto& layout) {
                                   CPeBuilder::Put32(file, layout.dataDirectoryOffset + 16, 0x9000);
                               }},
                      LoadCase{"NoDirectory",
                               [](auto& file, const auto& layout) {
                                   // Eight zero bytes clear the RVA and the size together.
                                   CPeBuilder::Put64(file, layout.dataDirectoryOffset + 16, 0);
                               }}),
    [](const auto& test) { return test.param.name; });

// Damaged trees: each walk ends, reports what went wrong, and still reports the sound branch
// where there is one.
struct TreeCase {
    const char* name;
    std::function<RawTree()> tree;
    // This problem must be among those found; the walk may report others beside it.
    PeResourceProblem problem;
    // The exact number of resources the walk has to report despite the damage.
    size_t resources;
};

void PrintTo(const TreeCase& c, std::ostream* out)
{
    *out << c.name;
}

class PeResourceTreeTest : public ::testing::TestWithParam<TreeCase> { };

TEST_P(PeResourceTreeTest, WalkEndsAndReportsTheDamage)
{
    Walked walked = WalkRaw(GetParam().tree());
    ASSERT_TRUE(walked.loaded);
    EXPECT_NE(walked.problems & static_cast<uint32_t>(GetParam().problem), 0u)
        << DescribeResourceProblem(GetParam().problem);
    EXPECT_FALSE(walked.events.problems.empty());
    EXPECT_EQ(walked.events.resources.size(), GetParam().resources);
    // Holds for cut resources too: what is reported as offset and size must be readable from the
    // file.
    for (const PeResource& resource : walked.events.resources)
        EXPECT_LE(resource.offset + resource.size, walked.file.size());
}

RawTree SelfLoop()
{
    RawTree tree(0x400);
    // Entry 0 leads to offset 0, the root itself; entry 1 is the sound branch that must still be
    // found.
    tree.Directory(0, 0, 2).Entry(0, 0, 5, kSubdirectory | 0).SoundBranch(1);
    return tree;
}

RawTree CycleBelowTheRoot()
{
    RawTree tree(0x400);
    // This branch has index 0, so its name directory lies at 0x40 and its language directory at
    // 0x60. The second entry fills 0x78 to 0x7F and ends right before the data entry at 0x80.
    tree.Directory(0, 0, 1).SoundBranch(0);
    // The language directory gets a second entry that leads back to the name directory.
    tree.Directory(0x60, 0, 2).Entry(0x60, 1, 0x407, kSubdirectory | 0x40);
    return tree;
}

// A chain of directories, each one entry leading to the next, far deeper than any tree.
RawTree EndlessNesting()
{
    RawTree tree(0x2000);
    tree.Directory(0, 0, 2).SoundBranch(1);
    tree.Entry(0, 0, 5, kSubdirectory | 0x400);
    // The steps of 0x20 hold a header of 16 bytes and one entry of 8. From 0x400 to 0x1FC0 that
    // makes 223 directories, and the last one leads to zeroed bytes at 0x1FE0.
    for (uint32_t at = 0x400; at + 0x20 < 0x2000; at += 0x20)
        tree.Directory(at, 0, 1).Entry(at, 0, 1, kSubdirectory | (at + 0x20));
    return tree;
}

RawTree NamesPastTheDirectory()
{
    RawTree tree(0x400);
    tree.Directory(0, 2, 1)
        .Entry(0, 0, kNamed | 0x3F0, kSubdirectory | 0x200)
        .Entry(0, 1, kNamed | 0x7FFFFFFF, kSubdirectory | 0x200)
        .Name(0x3F0, u"ABCDEFG");
    // The name of 7 units ended exactly at 0x400, the end of the tree. With the length raised to
    // 0x7FFF it starts inside and runs far beyond, while the other name already starts outside.
    // Both entries lead to an empty directory at 0x200.
    CPeBuilder::Put16(tree.bytes, 0x3F0, 0x7FFF);
    tree.SoundBranch(2);
    return tree;
}

RawTree EntriesPastTheDirectory()
{
    RawTree tree(0x400);
    tree.Directory(0, 0, 3)
        .Entry(0, 0, 5, kSubdirectory | 0x3F0)
        .Entry(0, 1, 6, kSubdirectory | 0x7FFFFFF0)
        .SoundBranch(2);
    // The 16-byte header ends exactly at 0x400, so the directory can be read but has no room for
    // even one of its entries. Entry 1 of the root leads to a header that lies outside altogether.
    tree.Directory(0x3F0, 0, 0xFFFF);
    return tree;
}

// The root claims 65,535 entries where the directory holds room for 126: the two real ones
// come first, the rest of the room holds the records of their branches.
RawTree RootClaimsMoreEntriesThanItHolds()
{
    RawTree tree(0x400);
    tree.Directory(0, 0, 0xFFFF).SoundBranch(0).SoundBranch(1);
    return tree;
}

RawTree DataEntryPastTheDirectory()
{
    RawTree tree(0x400);
    tree.Directory(0, 0, 1).SoundBranch(0);
    // Replaces the target of the only branch. The high bit is clear, so it still counts as a data
    // entry, and the case expects the resource to be reported although that entry cannot be read.
    tree.Entry(0x60, 0, 0x409, 0x7FFFFFF0);
    return tree;
}

// Every 8 bytes an entry that leads to the next offset: each offset read as a directory
// claims some 32,768 entries, all of them overlapping the others.
RawTree OverlappingDirectories()
{
    RawTree tree(0x100000);
    // The second half of each 8 bytes serves both as a target and as the two counts of a header.
    // Read as a directory, offset 0x20 takes its counts from 0x2C, where 0x80000038 stands: 0x38
    // named and 0x8000 numbered entries. No target lacks the high bit, so no data entry is ever
    // reached.
    for (uint32_t at = 0; at + 8 <= tree.bytes.size(); at += 8)
        CPeBuilder::Put32(tree.bytes, at + 4, kSubdirectory | (at + 16));
    // Has to follow the loop, which also writes over the root's counts. The root then starts the
    // walk with 256 entries.
    tree.Directory(0, 0, 0x100);
    return tree;
}

INSTANTIATE_TEST_SUITE_P(
    Trees, PeResourceTreeTest,
    ::testing::Values(
        TreeCase{"SelfLoop", SelfLoop, PeResourceProblem::LoopDetected, 1},
        TreeCase{"CycleBelowTheRoot", CycleBelowTheRoot, PeResourceProblem::LoopDetected, 1},
        TreeCase{"EndlessNesting", EndlessNesting, PeResourceProblem::TooDeep, 1},
        TreeCase{"NamesPastTheDirectory", NamesPastTheDirectory, PeResourceProblem::NameOutOfBounds, 1},
        TreeCase{"EntriesPastTheDirectory", EntriesPastTheDirectory, PeResourceProblem::DirectoryOutOfBounds, 1},
        TreeCase{"RootClaimsMoreEntriesThanItHolds", RootClaimsMoreEntriesThanItHolds,
                 PeResourceProblem::DirectoryOutOfBounds, 2},
        TreeCase{"DataEntryPastTheDirectory", DataEntryPastTheDirectory, PeResourceProblem::DataEntryOutOfBounds, 1},
        TreeCase{"OverlappingDirectories", OverlappingDirectories, PeResourceProblem::Overlap, 0}),
    [](const auto& test) { return test.param.name; });

TEST(PeResourceDataTest, DataEntryLocatedOnlyWhereTheFileHoldsIt)
{
    RawTree tree(0x400);
    // The data entries of the four branches lie at 0x80, 0x180, 0x280 and 0x380; the last three
    // are overwritten below.
    tree.Directory(0, 0, 4).SoundBranch(0).SoundBranch(1).SoundBranch(2).SoundBranch(3);
    tree.Data(0x180, CPeBuilder::kResourceRva + 0x10, 0xFFFFFFFF); // a 4 GiB size
    tree.Data(0x280, 0x9000, 4); // an RVA in no section
    tree.Data(0x380, CPeBuilder::kResourceRva + 0x8000, 4); // mapped past the end
    CPeBuilder builder;
    std::vector<uint8_t> file = builder.SetRawResourceSection(tree.bytes).Build();
    // Raises the virtual size of the second section to 0x10000, so that the RVA 0x8000 into it
    // belongs to the section although the file holds no bytes for it.
    CPeBuilder::Put32(file, builder.GetLayout().sectionTableOffset + 40 + 8, 0x10000);
    Walked walked = WalkImage(file);
    ASSERT_EQ(walked.events.resources.size(), 4u);
    const PeResource& sound = walked.events.resources[0];
    EXPECT_TRUE(sound.located);
    EXPECT_EQ(sound.size, 4u);
    const PeResource& huge = walked.events.resources[1];
    EXPECT_TRUE(huge.located);
    EXPECT_TRUE(huge.truncated);
    EXPECT_EQ(huge.declaredSize, 0xFFFFFFFFu);
    // The declared size is kept as it was, while the usable size is cut at the end of the file.
    EXPECT_EQ(huge.offset + huge.size, walked.file.size());
    for (size_t i : {2, 3}) {
        EXPECT_FALSE(walked.events.resources[i].located) << i;
        EXPECT_EQ(walked.events.resources[i].offset + walked.events.resources[i].size, 0u) << i;
    }
}
