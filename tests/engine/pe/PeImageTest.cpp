// Headers and section tables of built images, and of files that are not PE images.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/FileStream.h"
#include "engine/pe/MemoryStream.h"
#include "common/PeBuilder.h"
#include "engine/pe/PeImage.h"

namespace {

std::vector<uint8_t> SampleImage(CPeBuilder::Kind kind, PeLayout* layout = nullptr) {
    CPeBuilder builder(kind);
    builder.AddResource(10, 1, 0x409, CPeBuilder::Text("raw data\n"));
    std::vector<uint8_t> image = builder.Build();
    if (layout != nullptr)
        *layout = builder.GetLayout();
    return image;
}

}  // namespace

class PeImageKindTest : public ::testing::TestWithParam<CPeBuilder::Kind> {};

TEST_P(PeImageKindTest, ParsesHeadersSectionsAndTheResourceDirectory) {
    PeLayout layout;
    const std::vector<uint8_t> bytes = SampleImage(GetParam(), &layout);
    CMemoryStream stream(bytes);
    CPeImage image(&stream);
    ASSERT_TRUE(image.Parse());
    const bool plus = GetParam() == CPeBuilder::Kind::Pe32Plus;
    EXPECT_EQ(image.GetImageType(), PeImageType::Pe);
    EXPECT_EQ(image.GetNtHeadersSize(), plus ? 264u : 248u);
    EXPECT_EQ(image.GetPointerSize(), plus ? 8u : 4u);
    EXPECT_EQ(image.GetNtHeaders().OptionalHeader.ImageBase, plus ? 0x140000000u : 0x400000u);
    EXPECT_EQ(image.GetBaseOfData(), plus ? 0u : CPeBuilder::kResourceRva);
    ASSERT_EQ(image.GetSections().size(), 2u);
    EXPECT_EQ(std::memcmp(image.GetSections()[1].Name, ".rsrc", 5), 0);
    EXPECT_EQ(image.GetResourceDirectory().VirtualAddress, CPeBuilder::kResourceRva);
    EXPECT_EQ(image.GetResourceDirectory().Size, layout.resourceSize);

    uint64_t offset = 0;
    uint32_t index = 0;
    ASSERT_TRUE(image.FindSection(CPeBuilder::kResourceRva + 4, index));
    EXPECT_EQ(index, 1u);
    ASSERT_TRUE(image.RvaToOffset(CPeBuilder::kResourceRva + 4, offset));
    EXPECT_EQ(offset, layout.resourceOffset + 4u);
    ASSERT_TRUE(image.RvaToOffset(0x10, offset));
    EXPECT_EQ(offset, 0x10u);
    EXPECT_FALSE(image.RvaToOffset(0x9000, offset));
    EXPECT_FALSE(stream.IsOpen()) << "Parse left open a stream it opened";
}

// The table lies where SizeOfOptionalHeader puts it, even when that is not right after the
// data directories.
TEST_P(PeImageKindTest, SectionTableFollowsALongerOptionalHeader) {
    CPeBuilder builder(GetParam());
    builder.SetOptionalHeaderPadding(24).AddResource(10, 1, 0x409, CPeBuilder::Text("x"));
    const std::vector<uint8_t> bytes = builder.Build();
    CMemoryStream stream(bytes);
    CPeImage image(&stream);
    ASSERT_TRUE(image.Parse());
    ASSERT_EQ(image.GetSections().size(), 2u);
    EXPECT_EQ(std::memcmp(image.GetSections()[0].Name, ".text", 5), 0);
    uint64_t offset = 0;
    ASSERT_TRUE(image.RvaToOffset(CPeBuilder::kResourceRva, offset));
    EXPECT_EQ(offset, builder.GetLayout().resourceOffset);
}

TEST_P(PeImageKindTest, NoSectionsMapsOnlyTheHeaders) {
    PeLayout layout;
    std::vector<uint8_t> bytes = SampleImage(GetParam(), &layout);
    CPeBuilder::Put16(bytes, layout.fileHeaderOffset + 2, 0);
    CMemoryStream stream(bytes);
    CPeImage image(&stream);
    ASSERT_TRUE(image.Parse());
    EXPECT_TRUE(image.GetSections().empty());
    uint64_t offset = 0;
    EXPECT_TRUE(image.RvaToOffset(layout.sizeOfHeaders - 1, offset));
    EXPECT_FALSE(image.RvaToOffset(layout.sizeOfHeaders, offset));
}

// Entries past NumberOfRvaAndSizes are other bytes, not a resource directory.
TEST_P(PeImageKindTest, DirectoryBeyondNumberOfRvaAndSizesIsAbsent) {
    PeLayout layout;
    std::vector<uint8_t> bytes = SampleImage(GetParam(), &layout);
    CPeBuilder::Put32(bytes, layout.dataDirectoryOffset - 4, 2);
    CMemoryStream stream(bytes);
    CPeImage image(&stream);
    ASSERT_TRUE(image.Parse());
    EXPECT_EQ(image.GetResourceDirectory().VirtualAddress, 0u);
    EXPECT_EQ(image.GetResourceDirectory().Size, 0u);
}

TEST_P(PeImageKindTest, SectionTableCutOffByTheEndDoesNotParse) {
    PeLayout layout;
    std::vector<uint8_t> bytes = SampleImage(GetParam(), &layout);
    bytes.resize(layout.sectionTableOffset + 60);
    CMemoryStream stream(bytes);
    CPeImage image(&stream);
    EXPECT_FALSE(image.Parse());
    EXPECT_EQ(image.GetImageType(), PeImageType::Pe);
}

// 65,535 sections need 2.6 MB of table: refused without reading or allocating that much when
// the file is smaller, read and searched when the file does hold them.
TEST_P(PeImageKindTest, MaximalSectionCount) {
    PeLayout layout;
    std::vector<uint8_t> bytes = SampleImage(GetParam(), &layout);
    CPeBuilder::Put16(bytes, layout.fileHeaderOffset + 2, 0xFFFF);
    {
        CMemoryStream stream(bytes);
        CPeImage image(&stream);
        EXPECT_FALSE(image.Parse());
        EXPECT_LE(stream.LargestRead(), 4096u) << "read the table the file cannot hold";
    }
    bytes.resize(layout.sectionTableOffset + 0xFFFF * 40);
    CMemoryStream stream(bytes);
    CPeImage image(&stream);
    ASSERT_TRUE(image.Parse());
    EXPECT_EQ(image.GetSections().size(), 0xFFFFu);
    uint64_t offset = 0;
    ASSERT_TRUE(image.RvaToOffset(CPeBuilder::kResourceRva, offset));
    EXPECT_EQ(offset, layout.resourceOffset);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PeImageKindTest,
                         ::testing::Values(CPeBuilder::Kind::Pe32, CPeBuilder::Kind::Pe32Plus),
                         [](const auto& test) {
                             return test.param == CPeBuilder::Kind::Pe32 ? "Pe32" : "Pe32Plus";
                         });

struct NotPeCase {
    const char* name;
    std::vector<uint8_t> bytes;
    PeImageType type;
};

void PrintTo(const NotPeCase& c, std::ostream* out) {
    *out << c.name;
}

std::vector<uint8_t> DosWithSignature(uint32_t lfanew, const char* signature) {
    std::vector<uint8_t> bytes(256);
    bytes[0] = 'M';
    bytes[1] = 'Z';
    CPeBuilder::Put32(bytes, 60, lfanew);
    if (lfanew != 0 && uint64_t{lfanew} + 4 <= bytes.size())
        std::memcpy(bytes.data() + lfanew, signature, 4);
    return bytes;
}

std::vector<uint8_t> Elf() {
    std::vector<uint8_t> bytes(128);
    std::memcpy(bytes.data(), "\x7F" "ELF\x02\x01\x01", 7);
    return bytes;
}

class PeImageNotPeTest : public ::testing::TestWithParam<NotPeCase> {};

TEST_P(PeImageNotPeTest, IsRefusedAndToldApartByItsType) {
    CMemoryStream stream(GetParam().bytes);
    CPeImage image(&stream);
    EXPECT_FALSE(image.Parse());
    EXPECT_EQ(image.GetImageType(), GetParam().type);
    uint64_t offset = 0;
    EXPECT_FALSE(image.RvaToOffset(0, offset));
}

INSTANTIATE_TEST_SUITE_P(
    Files, PeImageNotPeTest,
    ::testing::Values(
        NotPeCase{"DosOnly", DosWithSignature(0, ""), PeImageType::Dos},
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

TEST(PeImageStreamTest, ReadFailureInTheHeadersFails) {
    const std::vector<uint8_t> bytes = SampleImage(CPeBuilder::Kind::Pe32Plus);
    CMemoryStream stream(bytes);
    stream.FailFrom(0x100);
    CPeImage image(&stream);
    EXPECT_FALSE(image.Parse());
}

// Parse holds a reference only while it runs, and leaves an open stream open.
TEST(PeImageStreamTest, ReferenceAndOpenStateAreGivenBack) {
    const std::vector<uint8_t> bytes = SampleImage(CPeBuilder::Kind::Pe32);
    CMemoryStream stream(bytes);
    stream.Open();
    CPeImage image(&stream);
    ASSERT_TRUE(image.Parse());
    EXPECT_TRUE(stream.IsOpen());
    EXPECT_EQ(stream.AddRef(), 2u);
    stream.Release();

    CFileStream missing("/nonexistent/vemorin/image.exe");
    CPeImage unopened(&missing);
    EXPECT_FALSE(unopened.Parse());
    EXPECT_EQ(missing.AddRef(), 2u) << "a failed open kept the stream's reference";
    missing.Release();
    EXPECT_FALSE(CPeImage().Parse());
}
