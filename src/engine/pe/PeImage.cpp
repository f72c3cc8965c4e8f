#include "engine/pe/PeImage.h"

#include <cstring>

CPeImage::CPeImage(CByteStream* stream) : stream_(stream)
{ }

void CPeImage::Reset()
{
    type_ = PeImageType::Unknown;
    dosHeaderKnown_ = signatureKnown_ = ntHeadersKnown_ = ntHeadersRead_ = false;
    dosHeader_ = {};
    ntHeaders_ = {};
    baseOfData_ = ntHeadersSize_ = pointerSize_ = 0;
    sections_.clear();
    cache_.SetValid(false);
}

bool CPeImage::Parse()
{
    if (stream_ == nullptr)
        return false;
    CByteStream& stream = *stream_;
    stream.AddRef();
    Reset();
    mappedImage_ = IsMemoryLayoutStorage(stream.GetStorageKind());
    bool result = false;
    bool opened = false;
    // The reference is dropped on every path, an image that cannot be opened included.
    if (stream.IsOpen() || (opened = stream.Open())) {
        result = ReadDosHeader() && ReadSignature() && type_ == PeImageType::Pe && ReadNtHeaders() &&
                 ReadSectionHeaders();
        if (opened)
            stream.Close();
    }
    lastResult_ = result;
    stream.Release();
    return result;
}

// A header that arrives short is as unreadable as one that does not arrive at all.
bool CPeImage::ReadWhole(uint64_t offset, uint64_t count, void* destination)
{
    uint64_t got = 0;
    return stream_ != nullptr && stream_->ReadCached(cache_, offset, count, destination, got) && got == count;
}

bool CPeImage::ReadDosHeader()
{
    PeDosHeader header{};
    if (!ReadWhole(0, sizeof header, &header))
        return false;
    if (header.e_magic == kPeDosSignature) {
        dosHeader_ = header;
        type_ = PeImageType::Dos;
        dosHeaderKnown_ = true;
        return true;
    }
    if (std::memcmp(&header,
                    "\x7F"
                    "ELF",
                    4) == 0) {
        type_ = PeImageType::Elf;
        signatureKnown_ = true;
    }
    return false;
}

bool CPeImage::ReadSignature()
{
    if (!dosHeaderKnown_ && !ReadDosHeader()) {
        type_ = PeImageType::Unknown;
        return false;
    }
    signatureKnown_ = false;
    if (dosHeader_.e_lfanew == 0) {
        type_ = PeImageType::Dos;
        signatureKnown_ = true;
        return true;
    }
    uint32_t signature = 0;
    if (!ReadWhole(dosHeader_.e_lfanew, sizeof signature, &signature)) {
        type_ = PeImageType::Unknown;
        return false;
    }
    signatureKnown_ = true;
    if (signature == kPeNtSignature)
        type_ = PeImageType::Pe;
    else if ((signature & 0xFFFF) == kPeLeSignature)
        type_ = PeImageType::Le;
    else if ((signature & 0xFFFF) == kPeNeSignature)
        type_ = PeImageType::Ne;
    else
        type_ = PeImageType::Unknown;
    return type_ != PeImageType::Unknown;
}

bool CPeImage::ReadNtHeaders()
{
    if (!signatureKnown_ && !ReadSignature())
        return false;
    ntHeadersRead_ = false;
    if (type_ != PeImageType::Pe) {
        ntHeadersKnown_ = true;
        return false;
    }
    const uint64_t at = dosHeader_.e_lfanew;
    PeNtHeaders32 narrow{};
    if (!ReadWhole(at, sizeof narrow, &narrow) || narrow.Signature != kPeNtSignature)
        return false;
    if (narrow.OptionalHeader.Magic == kPeMagic64) {
        if (!ReadNtHeaders64(at))
            return false;
    } else {
        WidenNtHeaders32(narrow);
    }
    ntHeadersKnown_ = ntHeadersRead_ = true;
    return true;
}

bool CPeImage::ReadNtHeaders64(uint64_t at)
{
    PeNtHeaders64 wide{};
    if (!ReadWhole(at, sizeof wide, &wide))
        return false;
    ntHeaders_ = wide;
    ntHeadersSize_ = sizeof(PeNtHeaders64);
    pointerSize_ = 8;
    return true;
}

void CPeImage::WidenNtHeaders32(const PeNtHeaders32& narrow)
{
    const PeOptionalHeader32& in = narrow.OptionalHeader;
    PeOptionalHeader64& out = ntHeaders_.OptionalHeader;
    ntHeaders_.Signature = narrow.Signature;
    ntHeaders_.FileHeader = narrow.FileHeader;
    out.Magic = in.Magic;
    out.MajorLinkerVersion = in.MajorLinkerVersion;
    out.MinorLinkerVersion = in.MinorLinkerVersion;
    out.SizeOfCode = in.SizeOfCode;
    out.SizeOfInitializedData = in.SizeOfInitializedData;
    out.SizeOfUninitializedData = in.SizeOfUninitializedData;
    out.AddressOfEntryPoint = in.AddressOfEntryPoint;
    out.BaseOfCode = in.BaseOfCode;
    out.ImageBase = in.ImageBase;
    out.SectionAlignment = in.SectionAlignment;
    out.FileAlignment = in.FileAlignment;
    out.MajorOperatingSystemVersion = in.MajorOperatingSystemVersion;
    out.MinorOperatingSystemVersion = in.MinorOperatingSystemVersion;
    out.MajorImageVersion = in.MajorImageVersion;
    out.MinorImageVersion = in.MinorImageVersion;
    out.MajorSubsystemVersion = in.MajorSubsystemVersion;
    out.MinorSubsystemVersion = in.MinorSubsystemVersion;
    out.Win32VersionValue = in.Win32VersionValue;
    out.SizeOfImage = in.SizeOfImage;
    out.SizeOfHeaders = in.SizeOfHeaders;
    out.CheckSum = in.CheckSum;
    out.Subsystem = in.Subsystem;
    out.DllCharacteristics = in.DllCharacteristics;
    out.SizeOfStackReserve = in.SizeOfStackReserve;
    out.SizeOfStackCommit = in.SizeOfStackCommit;
    out.SizeOfHeapReserve = in.SizeOfHeapReserve;
    out.SizeOfHeapCommit = in.SizeOfHeapCommit;
    out.LoaderFlags = in.LoaderFlags;
    out.NumberOfRvaAndSizes = in.NumberOfRvaAndSizes;
    std::memcpy(out.DataDirectory, in.DataDirectory, sizeof out.DataDirectory);
    baseOfData_ = in.BaseOfData;
    ntHeadersSize_ = sizeof(PeNtHeaders32);
    pointerSize_ = 4;
}

// The table is read right after the fixed-size NT headers, not where SizeOfOptionalHeader
// would put it, which is the first field a damaged or hostile image gets wrong; a user looking
// at such an image wants to see the resources it holds. For the usual 224- and 240-byte
// optional headers both places are the same. The table must lie wholly inside the stream
// before memory is set aside for it.
bool CPeImage::ReadSectionHeaders()
{
    if (!ntHeadersKnown_ && !ReadNtHeaders())
        return false;
    if (!ntHeadersRead_ || stream_ == nullptr)
        return false;
    sections_.clear();
    const PeFileHeader& file = ntHeaders_.FileHeader;
    const uint64_t start = uint64_t{dosHeader_.e_lfanew} + ntHeadersSize_;
    if (file.NumberOfSections == 0)
        return true;
    const uint64_t bytes = uint64_t{file.NumberOfSections} * sizeof(PeSectionHeader);
    const uint64_t size = stream_->GetSize();
    if (bytes > size || start > size - bytes)
        return false;
    std::vector<PeSectionHeader> table(file.NumberOfSections);
    if (!ReadWhole(start, bytes, table.data()))
        return false;
    sections_ = std::move(table);
    return true;
}

bool CPeImage::EnsureSectionTable()
{
    if (!ntHeadersKnown_)
        ReadSectionHeaders();
    return ntHeadersRead_;
}

bool CPeImage::FindSection(uint32_t rva, uint32_t& index)
{
    if (!EnsureSectionTable())
        return false;
    for (size_t i = 0; i < sections_.size(); ++i) {
        const PeSectionHeader& section = sections_[i];
        const uint32_t end = section.VirtualAddress + section.VirtualSize; // 32-bit, as stored
        if (section.VirtualAddress <= rva && rva < end) {
            index = static_cast<uint32_t>(i);
            return true;
        }
    }
    return false;
}

bool CPeImage::RvaToOffset(uint32_t rva, uint64_t& offset)
{
    if (mappedImage_) {
        offset = rva;
        return true;
    }
    if (!EnsureSectionTable())
        return false;
    if (rva < ntHeaders_.OptionalHeader.SizeOfHeaders) {
        offset = rva;
        return true;
    }
    uint32_t index = 0;
    if (!FindSection(rva, index))
        return false;
    const PeSectionHeader& section = sections_[index];
    offset = uint64_t{rva} - section.VirtualAddress + section.PointerToRawData;
    return true;
}

// Entry 2 is read whatever NumberOfRvaAndSizes says, for the same reason as the section table:
// a count set low hides no resource from the user. The entry is only a claim, checked against
// the sections and the file before anything is read for it.
PeDataDirectory CPeImage::GetResourceDirectory() const
{
    if (!ntHeadersRead_)
        return {0, 0};
    return ntHeaders_.OptionalHeader.DataDirectory[kPeDirectoryEntryResource];
}
