/*
 * Reads list contents back as plain values, runs the host that the analysis tests drive, and
 * builds PE images both sound and damaged. A rig fills its list through the host's jobs; RowsOf
 * then copies the rows so that runs can be compared with ==. The damaged images come from two
 * sources: Patched() changes a header field of a built image or cuts it short, while CRawTree lays
 * out a resource section byte by byte for trees with broken links, names or sizes. Trees are built
 * with offsets and become an image only in the final Image() call.
 */
#include "engine/AnalysisFixture.h"

#include "fs/PathUtils.h"
#include "support/Prompt.h"

// GoogleTest finds this overload when a comparison fails. The item pointer is not printed, so two
// rows that differ only there look alike in the message.
void PrintTo(const RowValue& row, std::ostream* out)
{
    *out << "{kind 0x" << std::hex << row.kind << std::dec;
    for (const std::string& text : row.texts)
        *out << " | " << text;
    *out << "}";
}

// Texts are copied, but item stays a borrowed pointer, compared by address.
std::vector<RowValue> RowsOf(const CResultList& list)
{
    std::vector<RowValue> rows;
    for (int row = 0; row < list.GetItemCount(); ++row) {
        RowValue value;
        for (int column = 0; column < kRowTextCount; ++column)
            value.texts[column] = list.GetItemText(row, column);
        list.GetItemData(row, &value.kind, &value.item);
        rows.push_back(std::move(value));
    }
    return rows;
}

// A start at or past the end gives no rows; begin() + first would be invalid beyond the end.
std::vector<RowValue> RowsFrom(const std::vector<RowValue>& rows, size_t first)
{
    return first >= rows.size() ? std::vector<RowValue>{} : std::vector<RowValue>(rows.begin() + first, rows.end());
}

// Counts switches on and off alike, so one complete job adds two.
void CTestHost::OnBusy(CAnalysisHost&, bool)
{
    std::lock_guard<std::mutex> lock(lock_);
    ++busyCalls_;
}

// The hook runs without lock_ held, so one that keeps state must do its own locking when several
// engines work. What it throws passes on to the caller.
void CTestHost::OnStatusText(CAnalysisHost&, const std::string& text)
{
    if (onStatus)
        onStatus(text);
}

void CTestHost::OnMessage(CAnalysisHost&, uint32_t kind, const std::string& text)
{
    CPrompt::Current().MessageBox(nullptr, text, nullptr, kind);
}

int CTestHost::BusyCalls() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return busyCalls_;
}

// The folder is joined without a separator, so it has to end in one already.
std::string DefaultDatabase()
{
    return GetModuleDirectory() + "magic";
}

// The order of the titles fixes the column numbers that RowValue::texts is indexed by: Path is 5.
// A failed load is only recorded in loaded, which tests check themselves.
CAnalysisRig::CAnalysisRig(size_t engines, const std::string& database, const std::string& libraryFolder)
{
    host.SetLibraryFolder(libraryFolder);
    static const char* titles[kRowTextCount] = {"Name", "Description", "Type", "Extension", "Encoding", "Path"};
    for (const char* title : titles)
        list.AddColumn(title, 100);
    loaded = host.LoadEngines(database, engines);
}

// options refers to the host's own options, so the change reaches the host directly.
void CAnalysisRig::SetDisplayAll(bool on)
{
    options.displayAllMatch = on;
}

std::vector<uint8_t> DllImage()
{
    return CPeBuilder(CPeBuilder::Kind::Pe32).SetDll(true).Build();
}

std::vector<uint8_t> SampleImage(CPeBuilder::Kind kind)
{
    // Types 16, 24 and 10 are the Windows numbers for version, manifest and raw data; 0x409 is US
    // English.
    CPeBuilder builder(kind);
    builder.AddIconGroup(1, 0x409, 4)
        .AddResource(16, 1, 0x409, CPeBuilder::VersionBlock())
        .AddResource(24, 1, 0x409, CPeBuilder::Manifest())
        .AddResource(u"PNG", u"LOGO", 0x409, CPeBuilder::PngImage())
        .AddResource(10, u"HELPER", 0x409, DllImage())
        .AddResource(10, u"NOTES", 0x409, CPeBuilder::Text(kResourceText));
    return builder.Build();
}

namespace {

// In an entry's target this bit marks a subdirectory rather than data; in its name field it marks
// a text offset rather than a number.
constexpr uint32_t kSubdirectory = 0x80000000u;

// A resource section laid out by hand, for trees no resource compiler writes. Offsets are
// relative to the section, which the image maps at CPeBuilder::kResourceRva.
class CRawTree {
public:
    // A directory is a 16-byte header and 8 bytes per entry, so Directory(0, 2) takes 32 bytes.
    // The entries stay zero until Entry() fills them.
    uint32_t Directory(uint16_t named, uint16_t numbered)
    {
        const uint32_t at = Take(16 + 8u * (named + numbered));
        CPeBuilder::Put16(bytes, at + 12, named);
        CPeBuilder::Put16(bytes, at + 14, numbered);
        return at;
    }
    // Entry 1 of a directory at 0 has its name at 24 and its target at 28. The index is not
    // checked against the counts.
    void Entry(uint32_t directory, int index, uint32_t name, uint32_t target)
    {
        CPeBuilder::Put32(bytes, directory + 16 + 8u * static_cast<uint32_t>(index), name);
        CPeBuilder::Put32(bytes, directory + 20 + 8u * static_cast<uint32_t>(index), target);
    }
    // Returns the offset of the 16-byte data entry, not of the content. A declaredSize of 0 means
    // the true size, so a false size of zero cannot be asked for.
    uint32_t Data(const std::vector<uint8_t>& content, uint32_t declaredSize = 0)
    {
        const uint32_t at = Take(static_cast<uint32_t>(content.size()));
        std::copy(content.begin(), content.end(), bytes.begin() + at);
        const uint32_t entry = Take(16);
        // Data entries hold an image address, unlike directory entries, whose offsets count from
        // the section's start.
        CPeBuilder::Put32(bytes, entry, CPeBuilder::kResourceRva + at);
        CPeBuilder::Put32(bytes, entry + 4, declaredSize ? declaredSize : static_cast<uint32_t>(content.size()));
        return entry;
    }
    // A type with one name and one language, holding content.
    uint32_t Type(const std::vector<uint8_t>& content, uint32_t declaredSize = 0)
    {
        const uint32_t type = Directory(0, 1), name = Directory(0, 1);
        Entry(type, 0, 1, kSubdirectory | name);
        // Without the subdirectory bit, the language entry ends the walk at data.
        Entry(name, 0, 0x409, Data(content, declaredSize));
        return type;
    }
    std::vector<uint8_t> Image()
    {
        // Pads to whole 512-byte blocks: 520 bytes become 1024.
        bytes.resize((bytes.size() + 511) / 512 * 512);
        return CPeBuilder(CPeBuilder::Kind::Pe32).SetRawResourceSection(bytes).Build();
    }

    std::vector<uint8_t> bytes;

private:
    // Starts each block on a multiple of 8, so after 20 bytes the next begins at 24. Growing may
    // move the storage, which is why the tree is linked by offsets and not pointers.
    uint32_t Take(uint32_t size)
    {
        const auto at = static_cast<uint32_t>((bytes.size() + 7) / 8 * 8);
        bytes.resize(at + size);
        return at;
    }
};

std::vector<uint8_t> IconGroup()
{
    return std::vector<uint8_t>(20, 1);
}

// Subdirectories that lead back to an ancestor, the root among them.
std::vector<uint8_t> CyclicTree()
{
    CRawTree tree;
    const uint32_t root = tree.Directory(0, 2);
    tree.Entry(root, 0, 14, kSubdirectory | tree.Type(IconGroup()));
    const uint32_t type = tree.Directory(0, 1), name = tree.Directory(0, 2);
    tree.Entry(root, 1, 10, kSubdirectory | type);
    tree.Entry(type, 0, 1, kSubdirectory | name);
    // Where a language's data belongs, one entry leads back to the type and the other to the root,
    // so a walk that just follows links never ends.
    tree.Entry(name, 0, 0x409, kSubdirectory | type);
    tree.Entry(name, 1, 0x40C, kSubdirectory | root);
    return tree.Image();
}

// A chain of distinct subdirectories, each holding the next, far deeper than any image nests.
std::vector<uint8_t> EndlessTree()
{
    CRawTree tree;
    const uint32_t root = tree.Directory(0, 2);
    tree.Entry(root, 0, 14, kSubdirectory | tree.Type(IconGroup()));
    uint32_t previous = tree.Directory(0, 1);
    tree.Entry(root, 1, 10, kSubdirectory | previous);
    // Every level is a new directory, so remembering visited ones does not stop the descent; only
    // a depth limit does.
    for (int level = 0; level < 2000; ++level) {
        const uint32_t next = tree.Directory(0, 1);
        tree.Entry(previous, 0, 1, kSubdirectory | next);
        previous = next;
    }
    tree.Entry(previous, 0, 0x409, tree.Data(CPeBuilder::Text(kResourceText)));
    return tree.Image();
}

// Type names whose length runs past the directory, or that start beyond it.
std::vector<uint8_t> NamesPastTheEnd()
{
    CRawTree tree;
    const uint32_t root = tree.Directory(2, 1);
    const uint32_t text = tree.Type(CPeBuilder::Text(kResourceText));
    tree.Entry(root, 2, 14, kSubdirectory | tree.Type(IconGroup()));
    // Padding comes first so that the last two bytes are the section's true end; Image() then has
    // nothing to add.
    tree.bytes.resize((tree.bytes.size() + 511) / 512 * 512);
    const auto last = static_cast<uint32_t>(tree.bytes.size() - 2);
    // The name's length field fills the final two bytes and claims 65,535 characters, with none
    // behind it.
    CPeBuilder::Put16(tree.bytes, last, 0xFFFF);
    tree.Entry(root, 0, kSubdirectory | last, kSubdirectory | text);
    tree.Entry(root, 1, kSubdirectory | 0x7FFFFFF0u, kSubdirectory | text);
    return tree.Image();
}

// A data entry that claims 4 GiB, and one that lies beyond the directory.
std::vector<uint8_t> HugeAndMisplacedData()
{
    CRawTree tree;
    const uint32_t root = tree.Directory(0, 3);
    tree.Entry(root, 0, 10, kSubdirectory | tree.Type(CPeBuilder::Text(kResourceText), 0xFFFFFFFFu));
    tree.Entry(root, 1, 14, kSubdirectory | tree.Type(IconGroup()));
    const uint32_t type = tree.Directory(0, 1), name = tree.Directory(0, 1);
    tree.Entry(root, 2, 23, kSubdirectory | type);
    tree.Entry(type, 0, 1, kSubdirectory | name);
    // The subdirectory bit is clear, so this is the offset of a data entry, far outside the
    // section.
    tree.Entry(name, 0, 0x409, 0x7FFFFFF0u);
    return tree.Image();
}

// A root that claims 65,535 entries in a directory of a few bytes: its two real entries, at
// its start, are still walked.
std::vector<uint8_t> OverfullRoot()
{
    CRawTree tree;
    const uint32_t root = tree.Directory(0, 2);
    tree.Entry(root, 0, 14, kSubdirectory | tree.Type(IconGroup()));
    tree.Entry(root, 1, 10, kSubdirectory | tree.Type(CPeBuilder::Text(kResourceText)));
    // Changed last, once both real entries are in place. The claimed count would need 524,296
    // bytes.
    CPeBuilder::Put16(tree.bytes, root + 14, 0xFFFF);
    return tree.Image();
}

// The sample with one header field changed.
std::vector<uint8_t> Patched(void (*patch)(std::vector<uint8_t>&, const PeLayout&))
{
    CPeBuilder builder(CPeBuilder::Kind::Pe32);
    builder.AddIconGroup(1, 0x409, 4).AddResource(10, 1, 0x409, CPeBuilder::Text(kResourceText));
    std::vector<uint8_t> image = builder.Build();
    // The patch gets the offsets of the finished image, so it can address header fields without
    // parsing.
    patch(image, builder.GetLayout());
    return image;
}

} // namespace

void PrintTo(const HostileImage& image, std::ostream* out)
{
    *out << image.name;
}

std::vector<HostileImage> HostileImages()
{
    using L = const PeLayout&;
    using B = std::vector<uint8_t>&;
    // In the data directory, the resource entry's address is at 16 and its size at 20. Section
    // headers are 40 bytes, so + 40 + 20 is the second section's file offset. Images without a
    // closing true make no promise about the icon group.
    return {
        {"directory_size_beyond_the_file", Patched([](B b, L l) {
             CPeBuilder::Put32(b, l.dataDirectoryOffset + 20, static_cast<uint32_t>(b.size() * 2));
         })},
        {"directory_size_of_4_GiB",
         Patched([](B b, L l) { CPeBuilder::Put32(b, l.dataDirectoryOffset + 20, 0xFFFFFFFFu); })},
        {"directory_address_in_no_section",
         Patched([](B b, L l) { CPeBuilder::Put32(b, l.dataDirectoryOffset + 16, 0x00F00000u); })},
        {"directory_offset_beyond_the_file",
         Patched([](B b, L l) { CPeBuilder::Put32(b, l.sectionTableOffset + 40 + 20, 0x7FFFF000u); })},
        {"section_count_65535", Patched([](B b, L l) { CPeBuilder::Put16(b, l.fileHeaderOffset + 2, 0xFFFF); })},
        {"cut_inside_the_directory", Patched([](B b, L l) { b.resize(l.resourceOffset + 40); })},
        {"cyclic_tree", CyclicTree(), true},
        {"endlessly_nested_tree", EndlessTree(), true},
        {"names_past_the_directory", NamesPastTheEnd(), true},
        {"data_of_4_GiB_and_beyond_the_directory", HugeAndMisplacedData(), true},
        {"root_of_65535_entries", OverfullRoot(), true},
    };
}
