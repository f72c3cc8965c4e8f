/*
 * Lays out the headers an image is parsed through and the records of its resource tree. The parser
 * goes from the DOS header at offset 0 through e_lfanew to the NT headers, where Magic picks the
 * 32- or 64-bit layout, and on to the section table. Data directory entry 2 leads to the resource
 * tree. Readers copy sizeof bytes into these structs and step through tables by it, so the
 * assertions at the end pin each size.
 */
#pragma once
// On-disk records of the PE/COFF format, named as the format names their fields. They are
// copied out of the file byte for byte, which is right on the little-endian hosts we build for.

#include <bit>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "PE records are read as stored");

inline constexpr uint16_t kPeDosSignature = 0x5A4D; // "MZ"
inline constexpr uint32_t kPeNtSignature = 0x00004550; // "PE\0\0"
// LE and NE signatures are two bytes long, so they are compared with the low 16 bits of the value
// read; PE needs all 32.
inline constexpr uint16_t kPeLeSignature = 0x454C; // "LE"
inline constexpr uint16_t kPeNeSignature = 0x454E; // "NE"
inline constexpr uint16_t kPeMagic32 = 0x10B;
inline constexpr uint16_t kPeMagic64 = 0x20B;
inline constexpr uint32_t kPeDirectoryEntryResource = 2;
inline constexpr uint32_t kPeNumberOfDirectoryEntries = 16;

struct PeDosHeader {
    uint16_t e_magic;
    uint16_t e_cblp, e_cp, e_crlc, e_cparhdr, e_minalloc, e_maxalloc, e_ss, e_sp, e_csum;
    uint16_t e_ip, e_cs, e_lfarlc, e_ovno;
    uint16_t e_res[4];
    uint16_t e_oemid, e_oeminfo;
    uint16_t e_res2[10];
    // File offset of the NT headers; 0 is taken to mean a plain DOS image.
    uint32_t e_lfanew;
};

struct PeFileHeader {
    uint16_t Machine;
    uint16_t NumberOfSections;
    uint32_t TimeDateStamp;
    uint32_t PointerToSymbolTable;
    uint32_t NumberOfSymbols;
    uint16_t SizeOfOptionalHeader;
    uint16_t Characteristics;
};

struct PeDataDirectory {
    uint32_t VirtualAddress;
    uint32_t Size;
};

struct PeOptionalHeader32 {
    uint16_t Magic;
    uint8_t MajorLinkerVersion, MinorLinkerVersion;
    uint32_t SizeOfCode, SizeOfInitializedData, SizeOfUninitializedData;
    uint32_t AddressOfEntryPoint, BaseOfCode, BaseOfData;
    uint32_t ImageBase;
    uint32_t SectionAlignment, FileAlignment;
    uint16_t MajorOperatingSystemVersion, MinorOperatingSystemVersion;
    uint16_t MajorImageVersion, MinorImageVersion;
    uint16_t MajorSubsystemVersion, MinorSubsystemVersion;
    uint32_t Win32VersionValue;
    uint32_t SizeOfImage, SizeOfHeaders, CheckSum;
    uint16_t Subsystem, DllCharacteristics;
    uint32_t SizeOfStackReserve, SizeOfStackCommit, SizeOfHeapReserve, SizeOfHeapCommit;
    uint32_t LoaderFlags;
    uint32_t NumberOfRvaAndSizes;
    PeDataDirectory DataDirectory[kPeNumberOfDirectoryEntries];
};

// Has no BaseOfData, while ImageBase and the four stack and heap sizes grow to 8 bytes: 224 - 4 +
// 4 + 16 = 240.
struct PeOptionalHeader64 {
    uint16_t Magic;
    uint8_t MajorLinkerVersion, MinorLinkerVersion;
    uint32_t SizeOfCode, SizeOfInitializedData, SizeOfUninitializedData;
    uint32_t AddressOfEntryPoint, BaseOfCode;
    uint64_t ImageBase;
    uint32_t SectionAlignment, FileAlignment;
    uint16_t MajorOperatingSystemVersion, MinorOperatingSystemVersion;
    uint16_t MajorImageVersion, MinorImageVersion;
    uint16_t MajorSubsystemVersion, MinorSubsystemVersion;
    uint32_t Win32VersionValue;
    uint32_t SizeOfImage, SizeOfHeaders, CheckSum;
    uint16_t Subsystem, DllCharacteristics;
    uint64_t SizeOfStackReserve, SizeOfStackCommit, SizeOfHeapReserve, SizeOfHeapCommit;
    uint32_t LoaderFlags;
    uint32_t NumberOfRvaAndSizes;
    PeDataDirectory DataDirectory[kPeNumberOfDirectoryEntries];
};

struct PeNtHeaders32 {
    uint32_t Signature;
    PeFileHeader FileHeader;
    PeOptionalHeader32 OptionalHeader;
};

struct PeNtHeaders64 {
    uint32_t Signature;
    PeFileHeader FileHeader;
    PeOptionalHeader64 OptionalHeader;
};

struct PeSectionHeader {
    // A name of eight characters fills the array and has no terminating zero.
    uint8_t Name[8];
    uint32_t VirtualSize;
    uint32_t VirtualAddress;
    uint32_t SizeOfRawData;
    // With VirtualAddress 0x1000 and PointerToRawData 0x400, RVA 0x1234 lies at file offset 0x634.
    uint32_t PointerToRawData;
    uint32_t PointerToRelocations, PointerToLinenumbers;
    uint16_t NumberOfRelocations, NumberOfLinenumbers;
    uint32_t Characteristics;
};

// Resource tree records; their offsets count from the start of the resource directory.
struct PeResourceDirectoryHeader {
    uint32_t Characteristics;
    uint32_t TimeDateStamp;
    uint16_t MajorVersion, MinorVersion;
    // Both counts are added up, as the entries follow the header in one run: 2 named and 3
    // numbered ones end 16 + 5 * 8 = 56 bytes in.
    uint16_t NumberOfNamedEntries;
    uint16_t NumberOfIdEntries;
};

struct PeResourceDirectoryEntry {
    uint32_t Name; // bit 31: offset of a counted UTF-16 name; else the number
    uint32_t OffsetToData; // bit 31: offset of a subdirectory; else of a data entry
};

struct PeResourceDataEntry {
    uint32_t OffsetToData; // an RVA, unlike the other offsets of the tree
    uint32_t Size;
    uint32_t CodePage;
    uint32_t Reserved;
};

// Tested first, then masked off to get the offset: 0x80000030 in OffsetToData means a subdirectory
// at 0x30.
inline constexpr uint32_t kPeResourceHighBit = 0x80000000u;

// No packing is needed, because the fields fall on their natural boundaries; a reordered or
// resized field could bring in padding.
static_assert(sizeof(PeDosHeader) == 64);
static_assert(sizeof(PeFileHeader) == 20);
static_assert(sizeof(PeOptionalHeader32) == 224);
static_assert(sizeof(PeOptionalHeader64) == 240);
static_assert(sizeof(PeNtHeaders32) == 248);
static_assert(sizeof(PeNtHeaders64) == 264);
static_assert(sizeof(PeSectionHeader) == 40);
static_assert(sizeof(PeResourceDirectoryHeader) == 16);
static_assert(sizeof(PeResourceDirectoryEntry) == 8);
static_assert(sizeof(PeResourceDataEntry) == 16);
