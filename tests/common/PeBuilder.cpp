/*
 * Builds small PE images in memory, with a code section and, when there are resources, a resource
 * section, and makes sample contents for the latter. The setters and Add functions collect the
 * parts; Build fixes every file offset in layout_ first, and WriteHeaders and its helpers then
 * fill in the fields from it. ResourceSection also works in two passes, placing all directories,
 * entries, names and data before it writes the offsets that link them. Buffers start zeroed, so a
 * field that is not written is 0.
 */
#include "common/PeBuilder.h"

#include <cstring>
#include <map>
#include <ostream>

namespace {

constexpr uint32_t kFileAlignment = 0x200;
constexpr uint32_t kSectionAlignment = 0x1000;
// The DOS header (64 bytes), the stub's code (14) and its message (43) end at 121, so the NT
// headers at 128 leave them whole.
constexpr uint32_t kNtOffset = 0x80;

// Rounds up to a multiple: Align(0x201, 0x200) is 0x400, while 0 and 0x200 stay as they are.
uint32_t Align(uint32_t value, uint32_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

// The stub that every linker puts between the DOS header and the NT headers.
void WriteDosHeader(std::vector<uint8_t>& image)
{
    static const uint8_t code[] = {0x0E, 0x1F, 0xBA, 0x0E, 0x00, 0xB4, 0x09, 0xCD, 0x21, 0xB8, 0x01, 0x4C, 0xCD, 0x21};
    static const char message[] = "This program cannot be run in DOS mode.\r\r\n$";
    CPeBuilder::Put16(image, 0, 0x5A4D);
    CPeBuilder::Put16(image, 2, 0x90);
    CPeBuilder::Put16(image, 4, 3);
    CPeBuilder::Put16(image, 8, 4);
    CPeBuilder::Put16(image, 12, 0xFFFF);
    CPeBuilder::Put16(image, 16, 0xB8);
    CPeBuilder::Put16(image, 24, 0x40);
    // Readers find the NT headers through this field, so it has to agree with layout_.ntOffset.
    CPeBuilder::Put32(image, 60, kNtOffset);
    std::memcpy(image.data() + 64, code, sizeof code);
    std::memcpy(image.data() + 64 + sizeof code, message, sizeof message - 1);
}

// The CRC-32 that PNG uses, worked out bit by bit. 0u - (crc & 1) is all ones when the low bit is
// set and 0 otherwise, so the polynomial is mixed in only for a set bit.
uint32_t Crc32(const uint8_t* bytes, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

void AppendBigEndian32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

// The length counts the data alone, while the CRC covers type and data, which is why `start` is
// taken after the length. For the 13 bytes of IHDR the length is 13 and the CRC runs over 17.
// `type` must have four characters.
void AppendPngChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data)
{
    AppendBigEndian32(png, static_cast<uint32_t>(data.size()));
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    AppendBigEndian32(png, Crc32(png.data() + start, png.size() - start));
}

} // namespace

void PrintTo(CPeBuilder::Kind kind, std::ostream* out)
{
    *out << (kind == CPeBuilder::Kind::Pe32 ? "Pe32" : "Pe32Plus");
}

// Low byte first, as PE stores its numbers: 0x5A4D becomes 4D 5A, "MZ". at() throws for an offset
// outside the buffer, and Put32 and Put64 inherit that check.
void CPeBuilder::Put16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value)
{
    bytes.at(offset) = static_cast<uint8_t>(value);
    bytes.at(offset + 1) = static_cast<uint8_t>(value >> 8);
}

void CPeBuilder::Put32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    Put16(bytes, offset, static_cast<uint16_t>(value));
    Put16(bytes, offset + 2, static_cast<uint16_t>(value >> 16));
}

void CPeBuilder::Put64(std::vector<uint8_t>& bytes, size_t offset, uint64_t value)
{
    Put32(bytes, offset, static_cast<uint32_t>(value));
    Put32(bytes, offset + 4, static_cast<uint32_t>(value >> 32));
}

CPeBuilder& CPeBuilder::SetDll(bool dll)
{
    dll_ = dll;
    return *this;
}

// These bytes lie, as zeros, between the data directories and the section table. Build counts them
// in the optional header's size, so a reader that goes by that size still finds the sections.
CPeBuilder& CPeBuilder::SetOptionalHeaderPadding(uint16_t bytes)
{
    padding_ = bytes;
    return *this;
}

// Mixes numbered and named keys, two languages and a whole PE file nested as data. An empty `dll`
// is replaced by a minimal DLL without resources, so the nesting ends there.
CPeBuilder CPeBuilder::WithEveryKindOfResource(Kind kind, std::vector<uint8_t> dll)
{
    if (dll.empty())
        dll = CPeBuilder().SetDll(true).Build();
    CPeBuilder builder(kind);
    builder.AddIconGroup(1, 0x409, 4)
        .AddResource(16, 1, 0x409, VersionBlock())
        .AddResource(24, 1, 0x409, Manifest())
        .AddResource(u"PNG", u"LOGO", 0x409, PngImage())
        .AddResource(10, 1, 0x409, std::move(dll))
        .AddResource(10, 2, 0x407, Text("plain words\n"));
    return builder;
}

CPeBuilder& CPeBuilder::AddResource(PeResId type, PeResId name, uint16_t language, std::vector<uint8_t> bytes)
{
    resources_.push_back({std::move(type), std::move(name), language, std::move(bytes)});
    return *this;
}

// Adds each image as a resource of its own, then the group listing them: 6 bytes of header and 14
// per icon, the last two being the image's id. Four icons from firstIcon 1 put the ids 1 to 4 at
// offsets 18, 32, 46 and 60. A second group in the same language needs another firstIcon, or its
// images take the place of the first group's. Sizes repeat after four icons.
CPeBuilder& CPeBuilder::AddIconGroup(PeResId name, uint16_t language, int icons, uint16_t firstIcon)
{
    static const uint32_t sizes[] = {16, 24, 32, 48};
    std::vector<uint8_t> group(6 + 14 * static_cast<size_t>(icons));
    Put16(group, 2, 1);
    Put16(group, 4, static_cast<uint16_t>(icons));
    for (int i = 0; i < icons; ++i) {
        const uint32_t size = sizes[i % 4];
        std::vector<uint8_t> icon = IconImage(size);
        const size_t at = 6 + 14 * static_cast<size_t>(i);
        group[at] = group[at + 1] = static_cast<uint8_t>(size);
        // Planes and bits per pixel repeat what IconImage writes into its own header; change them
        // together.
        Put16(group, at + 4, 1);
        Put16(group, at + 6, 32);
        Put32(group, at + 8, static_cast<uint32_t>(icon.size()));
        const auto id = static_cast<uint16_t>(firstIcon + i);
        Put16(group, at + 12, id);
        AddResource(3, id, language, std::move(icon));
    }
    return AddResource(14, std::move(name), language, std::move(group));
}

// These bytes stand in for the whole tree: resources added before or after are ignored. An empty
// vector gives an image without a resource section, since Build goes by the size.
CPeBuilder& CPeBuilder::SetRawResourceSection(std::vector<uint8_t> bytes)
{
    rawResources_ = std::move(bytes);
    raw_ = true;
    return *this;
}

// Directories first (root, types, names), then the data entries, the names and the data, as
// resource compilers lay them out.
std::vector<uint8_t> CPeBuilder::ResourceSection() const
{
    if (raw_)
        return rawResources_;
    if (resources_.empty())
        return {};
    // Entries are written in the maps' order. A directory header counts named entries first and
    // numbered ones second, so PeResId's comparison must sort names before numbers. Of two
    // resources with the same type, name and language, the one added later is kept.
    std::map<PeResId, std::map<PeResId, std::map<uint16_t, const Resource*>>> tree;
    for (const Resource& resource : resources_)
        tree[resource.type][resource.name][resource.language] = &resource;
    // A directory takes 16 bytes and 8 for each entry. With a single resource under numbered keys,
    // the type directory lands at 24, the name directory at 48, the data entry at 72 and the data
    // at 88.
    uint32_t cursor = 16 + 8 * static_cast<uint32_t>(tree.size());
    std::map<PeResId, uint32_t> typeDirectory;
    for (const auto& [type, names] : tree) {
        typeDirectory[type] = cursor;
        cursor += 16 + 8 * static_cast<uint32_t>(names.size());
    }
    std::map<std::pair<PeResId, PeResId>, uint32_t> nameDirectory;
    for (const auto& [type, names] : tree)
        for (const auto& [name, languages] : names) {
            nameDirectory[{type, name}] = cursor;
            cursor += 16 + 8 * static_cast<uint32_t>(languages.size());
        }
    std::map<const Resource*, uint32_t> dataEntry;
    for (const auto& [type, names] : tree)
        for (const auto& [name, languages] : names)
            for (const auto& [language, resource] : languages) {
                dataEntry[resource] = cursor;
                cursor += 16;
            }
    std::vector<std::pair<uint32_t, const std::u16string*>> strings;
    // Keyed by the address of a key inside `tree`, so the tree must not change from here on and
    // keyValue must be handed those same keys, not copies. A name used under two types is stored
    // twice.
    std::map<const PeResId*, uint32_t> stringAt;
    auto placeName = [&](const PeResId& key) {
        if (!key.IsNamed())
            return;
        stringAt[&key] = cursor;
        strings.push_back({cursor, &key.name});
        // A 16-bit length, then the UTF-16 units with no terminator: "LOGO" takes 2 + 8 = 10
        // bytes.
        cursor += 2 + 2 * static_cast<uint32_t>(key.name.size());
    };
    for (const auto& [type, names] : tree) {
        placeName(type);
        for (const auto& [name, languages] : names)
            placeName(name);
    }
    std::map<const Resource*, uint32_t> dataAt;
    // The map is ordered by address, so the data follow the order in which resources were added,
    // not the tree's. Each starts at a multiple of 8: a cursor of 91 moves to 96.
    for (const auto& [resource, entry] : dataEntry) {
        cursor = Align(cursor, 8);
        dataAt[resource] = cursor;
        cursor += static_cast<uint32_t>(resource->bytes.size());
    }
    std::vector<uint8_t> section(cursor);
    // The high bit tells a reader that the rest is the offset of a name and not an id.
    auto keyValue = [&](const PeResId& key) { return key.IsNamed() ? 0x80000000u | stringAt.at(&key) : key.id; };
    auto writeHeader = [&](uint32_t at, size_t named, size_t numbered) {
        Put16(section, at + 12, static_cast<uint16_t>(named));
        Put16(section, at + 14, static_cast<uint16_t>(numbered));
    };
    auto countNamed = [](const auto& children) {
        size_t named = 0;
        for (const auto& child : children)
            named += child.first.IsNamed() ? 1 : 0;
        return named;
    };
    writeHeader(0, countNamed(tree), tree.size() - countNamed(tree));
    uint32_t entry = 16;
    for (const auto& [type, names] : tree) {
        Put32(section, entry, keyValue(type));
        // In an entry's second field the high bit means that a further directory follows. Language
        // entries leave it clear, as they lead to a data entry.
        Put32(section, entry + 4, 0x80000000u | typeDirectory[type]);
        entry += 8;
        const uint32_t typeAt = typeDirectory[type];
        writeHeader(typeAt, countNamed(names), names.size() - countNamed(names));
        uint32_t nameEntry = typeAt + 16;
        for (const auto& [name, languages] : names) {
            const uint32_t nameAt = nameDirectory[{type, name}];
            Put32(section, nameEntry, keyValue(name));
            Put32(section, nameEntry + 4, 0x80000000u | nameAt);
            nameEntry += 8;
            writeHeader(nameAt, 0, languages.size());
            uint32_t languageEntry = nameAt + 16;
            for (const auto& [language, resource] : languages) {
                Put32(section, languageEntry, language);
                Put32(section, languageEntry + 4, dataEntry[resource]);
                languageEntry += 8;
            }
        }
    }
    for (const auto& [resource, at] : dataEntry) {
        // The data's address counts from the image base, while the other offsets in the section
        // count from its own start. The section is therefore valid only when mapped at
        // kResourceRva, where WriteSections puts it.
        Put32(section, at, kResourceRva + dataAt[resource]);
        Put32(section, at + 4, static_cast<uint32_t>(resource->bytes.size()));
        std::memcpy(section.data() + dataAt[resource], resource->bytes.data(), resource->bytes.size());
    }
    for (const auto& [at, text] : strings) {
        Put16(section, at, static_cast<uint16_t>(text->size()));
        for (size_t i = 0; i < text->size(); ++i)
            Put16(section, at + 2 + 2 * i, static_cast<uint16_t>((*text)[i]));
    }
    return section;
}

// An entry point that returns at once: 0 for a program, TRUE (and its stack arguments
// removed, for 32 bits) for a DLL.
std::vector<uint8_t> CPeBuilder::Code() const
{
    if (!dll_)
        return {0x31, 0xC0, 0xC3};
    if (kind_ == Kind::Pe32)
        return {0xB8, 0x01, 0x00, 0x00, 0x00, 0xC2, 0x0C, 0x00};
    return {0xB8, 0x01, 0x00, 0x00, 0x00, 0xC3};
}

std::vector<uint8_t> CPeBuilder::Build()
{
    const std::vector<uint8_t> code = Code();
    const std::vector<uint8_t> resources = ResourceSection();
    const bool plus = kind_ == Kind::Pe32Plus;
    // Fixed fields and 16 data directories of 8 bytes: 112 + 128 = 240 for PE32+, 96 + 128 = 224
    // for PE32.
    const uint32_t optionalSize = (plus ? 240u : 224u) + padding_;
    const uint32_t sections = resources.empty() ? 1 : 2;
    layout_ = {};
    layout_.ntOffset = kNtOffset;
    layout_.fileHeaderOffset = kNtOffset + 4;
    layout_.optionalHeaderOffset = kNtOffset + 24;
    layout_.dataDirectoryOffset = layout_.optionalHeaderOffset + (plus ? 112 : 96);
    layout_.sectionTableOffset = layout_.optionalHeaderOffset + optionalSize;
    // For PE32 with two sections and no padding, the table starts at 152 + 224 = 376 and ends at
    // 456, so the headers fill one block of 0x200. Large padding moves everything behind them by
    // whole blocks.
    layout_.sizeOfHeaders = Align(layout_.sectionTableOffset + 40 * sections, kFileAlignment);
    const auto resourceSize = static_cast<uint32_t>(resources.size());
    if (resourceSize != 0) {
        // The code gets exactly one block of kFileAlignment, so what Code returns must fit in
        // 0x200 bytes.
        layout_.resourceOffset = layout_.sizeOfHeaders + kFileAlignment;
        layout_.resourceSize = resourceSize;
    }
    const uint32_t fileSize = layout_.sizeOfHeaders + kFileAlignment + Align(resourceSize, kFileAlignment);
    std::vector<uint8_t> image(fileSize);
    // The resource section comes last in memory, so its end, rounded up, is the end of the image.
    // Without resources this is kResourceRva rounded up.
    const uint32_t sizeOfImage = Align(kResourceRva + resourceSize, kSectionAlignment);
    WriteHeaders(image, static_cast<uint32_t>(code.size()), resourceSize, sizeOfImage);
    std::memcpy(image.data() + layout_.sizeOfHeaders, code.data(), code.size());
    if (resourceSize != 0)
        std::memcpy(image.data() + layout_.resourceOffset, resources.data(), resources.size());
    return image;
}

void CPeBuilder::WriteHeaders(std::vector<uint8_t>& image, uint32_t codeSize, uint32_t resourceSize,
                              uint32_t sizeOfImage) const
{
    const bool plus = kind_ == Kind::Pe32Plus;
    WriteDosHeader(image);
    Put32(image, kNtOffset, 0x00004550);
    const uint32_t file = layout_.fileHeaderOffset;
    Put16(image, file, plus ? 0x8664 : 0x014C);
    // Has to match the number of entries WriteSections makes, which tests the same resourceSize.
    Put16(image, file + 2, static_cast<uint16_t>(resourceSize != 0 ? 2 : 1));
    // A constant time stamp, so that the same parts give the same bytes in every build.
    Put32(image, file + 4, 0x5F5E1000);
    Put16(image, file + 16, static_cast<uint16_t>(layout_.sectionTableOffset - layout_.optionalHeaderOffset));
    uint16_t characteristics = plus ? 0x0022 : 0x0102; // executable; large addresses or 32-bit
    if (dll_)
        characteristics |= 0x2000;
    Put16(image, file + 18, characteristics);
    WriteOptionalHeader(image, resourceSize, sizeOfImage);
    WriteSections(image, codeSize, resourceSize);
}

void CPeBuilder::WriteOptionalHeader(std::vector<uint8_t>& image, uint32_t resourceSize, uint32_t sizeOfImage) const
{
    const bool plus = kind_ == Kind::Pe32Plus;
    const uint32_t at = layout_.optionalHeaderOffset;
    Put16(image, at, plus ? 0x20B : 0x10B);
    image[at + 2] = 14;
    Put32(image, at + 4, kFileAlignment);
    Put32(image, at + 8, Align(resourceSize, kFileAlignment));
    Put32(image, at + 16, kCodeRva);
    Put32(image, at + 20, kCodeRva);
    // The two forms differ only from here to offset 32: PE32 has a base of data and a 4-byte image
    // base where PE32+ has one image base of 8 bytes.
    if (plus) {
        Put64(image, at + 24, dll_ ? 0x180000000ull : 0x140000000ull);
    } else {
        Put32(image, at + 24, kResourceRva);
        Put32(image, at + 28, dll_ ? 0x10000000u : 0x00400000u);
    }
    Put32(image, at + 32, kSectionAlignment);
    Put32(image, at + 36, kFileAlignment);
    Put16(image, at + 40, 6);
    Put16(image, at + 48, 6);
    Put32(image, at + 56, sizeOfImage);
    Put32(image, at + 60, layout_.sizeOfHeaders);
    Put16(image, at + 68, 2); // a GUI program
    Put16(image, at + 70, plus ? 0x8160 : 0x8140);
    const uint32_t sizes = at + 72;
    // Stack and heap sizes, reserve before commit, are 8 bytes wide in PE32+ and 4 in PE32. They
    // end at 104 or 88; four bytes left zero and the directory count then lead up to the data
    // directories at 112 or 96.
    const uint32_t step = plus ? 8 : 4;
    const uint32_t values[] = {0x100000, 0x1000, 0x100000, 0x1000};
    for (uint32_t i = 0; i < 4; ++i)
        plus ? Put64(image, sizes + i * step, values[i]) : Put32(image, sizes + i * step, values[i]);
    Put32(image, layout_.dataDirectoryOffset - 4, 16);
    if (resourceSize != 0) {
        // Resources are the third data directory, index 2, hence 2 * 8 = 16 bytes into the table.
        Put32(image, layout_.dataDirectoryOffset + 16, kResourceRva);
        Put32(image, layout_.dataDirectoryOffset + 20, resourceSize);
    }
}

void CPeBuilder::WriteSections(std::vector<uint8_t>& image, uint32_t codeSize, uint32_t resourceSize) const
{
    // Fills one 40-byte table entry. The name field holds 8 bytes and the zeroed image pads it, so
    // a name may have at most 8 characters. The virtual size is the true length, the raw size the
    // one rounded up for the file.
    auto writeSection = [&](uint32_t at, const char* name, uint32_t virtualSize, uint32_t rva, uint32_t rawSize,
                            uint32_t rawOffset, uint32_t characteristics) {
        std::memcpy(image.data() + at, name, std::strlen(name));
        Put32(image, at + 8, virtualSize);
        Put32(image, at + 12, rva);
        Put32(image, at + 16, rawSize);
        Put32(image, at + 20, rawOffset);
        Put32(image, at + 36, characteristics);
    };
    const uint32_t table = layout_.sectionTableOffset;
    writeSection(table, ".text", codeSize, kCodeRva, kFileAlignment, layout_.sizeOfHeaders, 0x60000020);
    if (resourceSize != 0)
        writeSection(table + 40, ".rsrc", resourceSize, kResourceRva, Align(resourceSize, kFileAlignment),
                     layout_.resourceOffset, 0x40000040);
}

// A 1 x 1 RGBA picture, its pixel data stored without compression.
std::vector<uint8_t> CPeBuilder::PngImage()
{
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    AppendBigEndian32(header, 1);
    AppendBigEndian32(header, 1);
    header.insert(header.end(), {8, 6, 0, 0, 0});
    AppendPngChunk(png, "IHDR", header);
    // A filter byte of 0, then the pixel's red, green, blue and alpha.
    const std::vector<uint8_t> row = {0, 0x20, 0x80, 0xC0, 0xFF};
    // The Adler-32 that zlib expects after the data, taken over the uncompressed row: a ends at
    // 608 and b at 1156, which gives 0x04840260.
    uint32_t a = 1, b = 0;
    for (uint8_t byte : row) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    // The stored block's header carries the row's length, 5, and its complement, so a longer row
    // needs other bytes here.
    std::vector<uint8_t> zlib = {0x78, 0x01, 0x01, 0x05, 0x00, 0xFA, 0xFF};
    zlib.insert(zlib.end(), row.begin(), row.end());
    AppendBigEndian32(zlib, (b << 16) | a);
    AppendPngChunk(png, "IDAT", zlib);
    AppendPngChunk(png, "IEND", {});
    return png;
}

// A 32-bit DIB icon: header, colour pixels, then the transparency mask (rows of 32 bits).
std::vector<uint8_t> CPeBuilder::IconImage(uint32_t size)
{
    const uint32_t pixels = size * size * 4;
    // One bit per pixel, each row filled up to 4 bytes: 16 x 16 takes 4 * 16 = 64 bytes, 48 x 48
    // takes 8 * 48 = 384. The mask stays zero, which hides no pixel.
    const uint32_t mask = (size + 31) / 32 * 4 * size;
    std::vector<uint8_t> icon(40 + pixels + mask);
    Put32(icon, 0, 40);
    Put32(icon, 4, size);
    // An icon states twice its height, because the colour rows and the mask rows are counted
    // together.
    Put32(icon, 8, size * 2);
    Put16(icon, 12, 1);
    Put16(icon, 14, 32);
    Put32(icon, 20, pixels + mask);
    for (uint32_t i = 0; i < pixels; i += 4)
        Put32(icon, 40 + i, 0xFF3366CCu);
    return icon;
}

// VS_VERSIONINFO with its fixed part only: version 1.0.0.0 of a Windows application.
std::vector<uint8_t> CPeBuilder::VersionBlock()
{
    const std::u16string key = u"VS_VERSION_INFO";
    // 6 bytes of header and the 15-letter key with its null (32) reach 38, padded to 40; the 13
    // fixed values add 52, which makes 92. A longer key or a child block changes both the size and
    // the offsets.
    std::vector<uint8_t> block(92);
    Put16(block, 0, 92);
    Put16(block, 2, 52);
    for (size_t i = 0; i < key.size(); ++i)
        Put16(block, 6 + 2 * i, static_cast<uint16_t>(key[i]));
    const uint32_t fixed[] = {0xFEEF04BD, 0x00010000, 0x00010000, 0, 0x00010000, 0, 0x3F, 0, 0x00040004, 1, 0, 0, 0};
    for (size_t i = 0; i < 13; ++i)
        Put32(block, 40 + 4 * i, fixed[i]);
    return block;
}

std::vector<uint8_t> CPeBuilder::Manifest()
{
    return Text("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\r\n"
                "  <assemblyIdentity type=\"win32\" name=\"Vemorin.Sample\" version=\"1.0.0.0\"/>\r\n"
                "</assembly>\r\n");
}

std::vector<uint8_t> CPeBuilder::Text(std::string_view text)
{
    // The bytes alone, with no null added at the end.
    return {text.begin(), text.end()};
}
