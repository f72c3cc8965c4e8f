// Headers and section tables of built images, and of files that are not PE images.
#include <gtest/gtest.h>

#include <cstring>

#include "common/PeBuilder.h"
#include "engine/FileStream.h"
#include "engine/pe/MemoryStream.h"
#include "engine/pe/PeImage.h"
#include "engine/pe/PeResourceDirectory.h"

namespace {

// Parses images held in memory with CPeImage and checks the headers, the section table, the
// mapping from RVA to file offset, and the type given to files it refuses. Tests on sound or
// damaged images start from SampleImage, which builds an image with one resource, and patch single
// fields at the offsets in its PeLayout. The bytes then go through a CMemoryStream, which can fail
// reads and records the largest one. That stream keeps a bare pointer, so the bytes must outlive
// it and must not be resized while it is in use.
std::vector<uint8_t> SampleImage(CPeBuilder::Kind kind, PeLayout* layout = nullptr)
{
    CPeBuilder builder(kind);
    builder.AddResource(10, 1, 0x409, CPeBuilder::Text("raw data\n"));
    std::vector<uint8_t> image = builder.Build();
    if (layout != nullptr)
        *layout = builder.GetLayout();
    return image;
}

} // namespace

class PeImageKindTest : public ::testing::TestWithParam<CPeBuilder::Kind> { };

TEST_P(PeImageKindTest, ParsesHeadersSectionsAndTheResourceDirectory)
{
    PeLayout layout;
    const std::vector<uint8_t> bytes = SampleImage(GetParam(), &layout);
    CMemoryStream stream(bytes);
    CPeImage image(&stream);
    ASSERT_TRUE(image.Parse());
    const bool plus = GetParam() == CPeBuilder::Kind::Pe32Plus;
    EXPECT_EQ(image.GetImageType(), PeImageType::Pe);
    // Signature, file header and optional header together: 4 + 20 + 240 = 264 bytes for PE32+, 4 +
    // 20 + 224 = 248 for PE32.
    EXPECT_EQ(image.GetNtHeadersSize(), plus ? 264u : 248u);
    EXPECT_EQ(image.GetPointerSize(), plus ? 8u : 4u);
    EXPECT_EQ(image.GetNtHeaders().OptionalHeader.ImageBase, plus ? 0x140000000u : 0x400000u);
    // The PE32+ optional header has no BaseOfData field, so 0 is expected there.
    EXPECT_EQ(image.GetBaseOfData(), plus ? 0u : CPeBuilder::kResourceRva);
    ASSERT_EQ(image.GetSections().size(), 2u);
    // A section name is a fixed field of 8 bytes that need not end in a null, so the five
    // characters are compared as bytes.
    EXPECT_EQ(std::memcmp(image.GetSections()[1].Name, ".rsrc", 5), 0);
    EXPECT_EQ(image.GetResourceDirectory().VirtualAddress, CPeBuilder::kResourceRva);
    EXPECT_EQ(image.GetResourceDirectory().Size, layout.resourceSize);

    uint64_t offset = 0;
    uint32_t index = 0;
    ASSERT_TRUE(image.FindSection(CPeBuilder::kResourceRva + 4, index));
    EXPECT_EQ(index, 1u);
    ASSERT_TRUE(image.RvaToOffset(CPeBuilder::kResourceRva + 4, offset));
    EXPECT_EQ(offset, layout.resourceOffset + 4u);
    // An RVA inside the headers lies in no section and maps to the same offset in the file.
    ASSERT_TRUE(image.RvaToOffset(0x10, offset));
    EXPECT_EQ(offset, 0x10u);
    EXPECT_FALSE(image.RvaToOffset(0x9000, offset));
    EXPECT_FALSE(stream.IsOpen()) << "Parse left open a stream it opened";
}

TEST_P(PeImageKindTest, NoSectionsMapsOnlyTheHeaders)
{
    PeLayout layout;
    std::vector<uint8_t> bytes = SampleImage(GetParam(), &layout);
    // NumberOfSections is the 16-bit field 2 bytes into the file header.
    CPeBuilder::Put16(bytes, layout.fileHeaderOffset + 2, 0);
    CMemoryStream stream(bytes);
    CPeImage image(&stream);
    ASSERT_TRUE(image.Parse());
    EXPECT_TRUE(image.GetSections().empty());
    uint64_t offset = 0;
    // The limit is exclusive: the last header byte still maps, the one after it does not.
    EXPECT_TRUE(image.RvaToOffset(layout.sizeOfHeaders - 1, offset));
    EXPECT_FALSE(image.RvaToOffset(layout.sizeOfHeaders, offset));
}

TEST_P(PeImageKindTest, SectionTableCutOffByTheEndDoesNotParse)
{
    PeLayout layout;
    std::vector<uint8_t> bytes = SampleImage(GetParam(), &layout);
    // Section headers take 40 bytes each, so 60 bytes keep the first of the two whole and cut the
    // second in half.
    bytes.resize(layout.sectionTableOffset + 60);
    CMemoryStream stream(bytes);
    CPeImage image(&stream);
    EXPECT_FALSE(image.Parse());
    // The type is known from the signature before the section table is read, so it stays Pe
    // although Parse fails.
    EXPECT_EQ(image.GetImageType(), PeImageType::Pe);
}

// 65,535 sections need 2.6 MB of table: refused without reading or allocating that much when
// the file is smaller, read and searched when the file does hold them.
TEST_P(PeImageKindTest, MaximalSectionCount)
{
    PeLayout layout;
    std::vector<uint8_t> bytes = SampleImage(GetParam(), &layout);
    CPeBuilder::Put16(bytes, layout.fileHeaderOffset + 2, 0xFFFF);
    {
        CMemoryStream stream(bytes);
        CPeImage image(&stream);
        EXPECT_FALSE(image.Parse());
        // The bound leaves room for reading headers, while the claimed table would take 65,535 *
        // 40 = 2,621,400 bytes.
        EXPECT_LE(stream.LargestRead(), 4096u) << "read the table the file cannot hold";
    }
    // The resize may move the bytes, so a new stream is made after it. The two real headers stay
    // first in the table; the entries behind them are whatever bytes follow in the file, then
    // zeros, and must not disturb the lookup.
    bytes.resize(layout.sectionTableOffset + 0xFFFF * 40);
    CMemoryStream stream(bytes);
    CPeImage image(&stream);
    ASSERT_TRUE(image.Parse());
    EXPECT_EQ(image.GetSections().size(), 0xFFFFu);
    uint64_t offset = 0;
    ASSERT_TRUE(image.RvaToOffset(CPeBuilder::kResourceRva, offset));
    EXPECT_EQ(offset, layout.resourceOffset);
}

// The lambda's result becomes the last part of the test name, so it must be unique within the
// suite and hold nothing but letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, PeImageKindTest, ::testing::Values(CPeBuilder::Kind::Pe32, CPeBuilder::Kind::Pe32Plus),
                         [](const auto& test) { return test.param == CPeBuilder::Kind::Pe32 ? "Pe32" : "Pe32Plus"; });

// Header counts that a damaged or hostile image sets to hide its resources: the section table
// is read right after the fixed-size NT headers and the resource directory from its data
// directory entry, whatever SizeOfOptionalHeader and NumberOfRvaAndSizes claim.
struct HeaderCountCase {
    const char* name;
    // 0 marks NumberOfRvaAndSizes, whose place depends on the kind: 112 bytes from the file header
    // in PE32, 128 in PE32+. The test works it out from the layout. 16 is SizeOfOptionalHeader.
    uint32_t offset; // from the file header
    uint32_t bytes; // 2 or 4
    uint32_t value;
};

// googletest finds this by argument-dependent lookup and prints the case's name in messages
// instead of the raw bytes of the struct.
void PrintTo(const HeaderCountCase& c, std::ostream* os)
{
    *os << c.name;
}

class PeImageHeaderCountTest : public ::testing::TestWithParam<std::tuple<CPeBuilder::Kind, HeaderCountCase>> { };

class CResourceCounter : public CPeResourceEvents {
public:
    // Counts a resource when its data was found in the file, not merely when its entry was
    // reached.
    void OnResource(CPeResourceDirectory&, const PeResource& resource) override { located += resource.located ? 1 : 0; }
    int located = 0;
};

TEST_P(PeImageHeaderCountTest, ResourcesStayVisible)
{
    const auto& [kind, damage] = GetParam();
    PeLayout layout;
    std::vector<uint8_t> bytes = SampleImage(kind, &layout);
    // The optional header's NumberOfRvaAndSizes sits right before the data directories.
    const uint32_t at = damage.offset == 0 ? layout.dataDirectoryOffset - 4 : layout.fileHeaderOffset + damage.offset;
    // The width matters: a 4-byte write to SizeOfOptionalHeader would also overwrite the
    // Characteristics field behind it.
    if (damage.bytes == 2)
        CPeBuilder::Put16(bytes, at, static_cast<uint16_t>(damage.value));
    else
        CPeBuilder::Put32(bytes, at, damage.value);
    CMemoryStream stream(bytes);
    CPeImage image(&stream);
    ASSERT_TRUE(image.Parse());
    ASSERT_EQ(image.GetSections().size(), 2u);
    EXPECT_EQ(std::memcmp(image.GetSections()[1].Name, ".rsrc", 5), 0);
    EXPECT_EQ(image.GetResourceDirectory().VirtualAddress, CPeBuilder::kResourceRva);
    EXPECT_EQ(image.GetResourceDirectory().Size, layout.resourceSize);
    // Loading and walking go further than the header checks: the resource that SampleImage added
    // must still be reached and located.
    CPeResourceDirectory directory;
    ASSERT_TRUE(directory.Load(image));
    EXPECT_EQ(directory.GetFileOffset(), layout.resourceOffset);
    CResourceCounter counter;
    directory.Walk(counter);
    EXPECT_EQ(counter.located, 1);
}

// Two kinds times five damages give ten tests, with names such as Pe32_NoOptionalHeader. The
// resource directory is entry 2, counted from 0, so a claim of two directories is the largest that
// leaves it out.
INSTANTIATE_TEST_SUITE_P(Counts, PeImageHeaderCountTest,
                         ::testing::Combine(::testing::Values(CPeBuilder::Kind::Pe32, CPeBuilder::Kind::Pe32Plus),
                                            ::testing::Values(HeaderCountCase{"NoDataDirectories", 0, 4, 0},
                                                              HeaderCountCase{"TwoDataDirectories", 0, 4, 2},
                                                              HeaderCountCase{"NoOptionalHeader", 16, 2, 0},
                                                              HeaderCountCase{"ShortOptionalHeader", 16, 2, 0x60},
                                                              HeaderCountCase{"LargestOptionalHeader", 16, 2, 0xFFFF})),
                         [](const auto& test) {
                             // The conversion to std::string is needed because two character
                             // pointers cannot be joined with +.
                             return std::string(std::get<0>(test.param) == CPeBuilder::Kind::Pe32 ? "Pe32"
                                                                                                  : "Pe32Plus") +
                                    "_" + std::get<1>(test.param).name;
                         });

struct NotPeCase {
    const char* name;
    std::vector<uint8_t> bytes;
    // The type expected after Parse has failed; it tells the refused formats apart.
    PeImageType type;
};

void PrintTo(const NotPeCase& c, std::ostream* out)
{
    *out << c.name;
}

// Makes a 256-byte file with the DOS magic, the offset of the new header at byte 60, and a
// signature at that offset. The signature is copied when the offset is not 0 and all 4 bytes fit,
// so it must then point to at least 4 bytes.
std::vector<uint8_t> DosWithSignature(uint32_t lfanew, const char* signature)
{
    std::vector<uint8_t> bytes(256);
    bytes[0] = 'M';
    bytes[1] = 'Z';
    CPeBuilder::Put32(bytes, 60, lfanew);
    // The sum is widened to 64 bits because an offset of 0xFFFFFFFC or more would wrap to a small
    // number in 32 bits.
    if (lfanew != 0 && uint64_t{lfanew} + 4 <= bytes.size())
        std::memcpy(bytes.data() + lfanew, signature, 4);
    return bytes;
}

std::vector<uint8_t> Elf()
{
    std::vector<uint8_t> bytes(128);
    // The literal is split because a hex escape takes in as many hex digits as follow, and the E
    // of ELF would count as one.
    std::memcpy(bytes.data(),
                "\x7F"
                "ELF\x02\x01\x01",
                7);
    return bytes;
}

class PeImageNotPeTest : public ::testing::TestWithParam<NotPeCase> { };

TEST_P(PeImageNotPeTest, IsRefusedAndToldApartByItsType)
{
    CMemoryStream stream(GetParam().bytes);
    CPeImage image(&stream);
    EXPECT_FALSE(image.Parse());
    EXPECT_EQ(image.GetImageType(), GetParam().type);
    uint64_t offset = 0;
    // After a failed Parse not even the header range maps, including the case whose type is Pe.
    EXPECT_FALSE(image.RvaToOffset(0, offset));
}

// In PeSignatureWithoutHeaders the signature ends at 0xF0 + 4 = 244, which leaves 12 bytes where
// the file header needs 20. SignatureBeyondTheFile is Unknown, while an offset of 0 gives Dos.
INSTANTIATE_TEST_SUITE_P(
    Files, PeImageNotPeTest,
    ::testing::Values(NotPeCase{"DosOnly", DosWithSignature(0, ""), PeImageType::Dos},
                      NotPeCase{"NewExecutable", DosWithSignature(0x80, "NE\x05\x01"), PeImageType::Ne},
                      NotPeCase{"LinearExecutable", DosWithSignature(0x80, "LE\0\0"), PeImageType::Le},
                      NotPeCase{"PeSignatureWithoutHeaders", DosWithSignature(0xF0, "PE\0\0"), PeImageType::Pe},
                      NotPeCase{"UnknownSignature", DosWithSignature(0x80, "XY\0\0"), PeImageType::Unknown},
                      NotPeCase{"SignatureBeyondTheFile", DosWithSignature(0xFFFFFFF0, ""), PeImageType::Unknown},
                      NotPeCase{"Elf", Elf(), PeImageType::Elf},
                      NotPeCase{"Text", CPeBuilder::Text(std::string(100, 'a')), PeImageType::Unknown},
                      NotPeCase{"ShorterThanADosHeader", {'M', 'Z', 0, 0, 0, 0}, PeImageType::Unknown},
                      NotPeCase{"Empty", {}, PeImageType::Unknown}),
    [](const auto& test) { return test.param.name; });

TEST(PeImageStreamTest, ReadFailureInTheHeadersFails)
{
    const std::vector<uint8_t> bytes = SampleImage(CPeBuilder::Kind::Pe32Plus);
    CMemoryStream stream(bytes);
    // PE32+ NT headers take 264 bytes, so wherever they start, reading them reaches beyond offset
    // 256 and fails.
    stream.FailFrom(0x100);
    CPeImage image(&stream);
    EXPECT_FALSE(image.Parse());
}

// Parse holds a reference only while it runs, and leaves an open stream open.
TEST(PeImageStreamTest, ReferenceAndOpenStateAreGivenBack)
{
    const std::vector<uint8_t> bytes = SampleImage(CPeBuilder::Kind::Pe32);
    CMemoryStream stream(bytes);
    stream.Open();
    CPeImage image(&stream);
    ASSERT_TRUE(image.Parse());
    EXPECT_TRUE(stream.IsOpen());
    // The count starts at 1 for the stream's owner, so 2 after one more AddRef shows that Parse
    // gave back what it took. The Release below restores the balance.
    EXPECT_EQ(stream.AddRef(), 2u);
    stream.Release();

    CFileStream missing("/nonexistent/vemorin/image.exe");
    CPeImage unopened(&missing);
    EXPECT_FALSE(unopened.Parse());
    EXPECT_EQ(missing.AddRef(), 2u) << "a failed open kept the stream's reference";
    missing.Release();
    // An image without a stream must report failure too.
    EXPECT_FALSE(CPeImage().Parse());
}
