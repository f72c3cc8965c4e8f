#pragma once
// Reads the headers and section table of a PE image from a byte stream and answers where
// the resource directory is and which file offset an RVA has. Failures are results only.

#include <cstdint>
#include <vector>

#include "engine/ByteStream.h"
#include "engine/ReadCache.h"
#include "engine/pe/PeFormat.h"

enum class PeImageType : uint32_t {
    Unknown = 0,
    Dos = 1, // MS-DOS only
    Pe = 2,
    Le = 3, // linear executable
    Ne = 4, // new executable
    Elf = 5,
};

class CPeImage {
public:
    // The stream is not owned; Parse holds a reference on it while it reads.
    explicit CPeImage(CByteStream* stream = nullptr);
    virtual ~CPeImage() = default;
    CPeImage(const CPeImage&) = delete;
    CPeImage& operator=(const CPeImage&) = delete;

    void SetStream(CByteStream* stream) { stream_ = stream; }
    CByteStream* GetStream() const { return stream_; }

    // True only for a PE image whose NT headers and section table were read.
    bool Parse();
    bool ReadDosHeader();
    bool ReadSignature();
    bool ReadNtHeaders();
    bool ReadSectionHeaders();
    bool FindSection(uint32_t rva, uint32_t& index);
    bool RvaToOffset(uint32_t rva, uint64_t& offset);

    // Data-directory entry 2; both fields 0 when the image has none.
    PeDataDirectory GetResourceDirectory() const;

    PeImageType GetImageType() const { return type_; }
    bool GetLastResult() const { return lastResult_; }
    bool IsDosHeaderKnown() const { return dosHeaderKnown_; }
    bool IsSignatureKnown() const { return signatureKnown_; }
    bool IsNtHeadersKnown() const { return ntHeadersKnown_; }
    bool IsMappedImage() const { return mappedImage_; }
    bool IsPe32Plus() const { return pointerSize_ == 8; }
    uint32_t GetNtHeadersSize() const { return ntHeadersSize_; }
    uint32_t GetPointerSize() const { return pointerSize_; }
    const PeDosHeader& GetDosHeader() const { return dosHeader_; }
    // PE32 headers are widened into this layout; their BaseOfData is kept apart.
    const PeNtHeaders64& GetNtHeaders() const { return ntHeaders_; }
    uint32_t GetBaseOfData() const { return baseOfData_; }
    const std::vector<PeSectionHeader>& GetSections() const { return sections_; }

private:
    void Reset();
    bool ReadWhole(uint64_t offset, uint64_t count, void* destination);
    bool ReadNtHeaders64(uint64_t at);
    void WidenNtHeaders32(const PeNtHeaders32& narrow);
    bool EnsureSectionTable();

    CByteStream* stream_ = nullptr;
    CReadCache cache_{4096};
    PeImageType type_ = PeImageType::Unknown;
    bool dosHeaderKnown_ = false;
    bool signatureKnown_ = false;
    bool ntHeadersKnown_ = false;
    bool ntHeadersRead_ = false;
    bool mappedImage_ = false;
    PeDosHeader dosHeader_{};
    PeNtHeaders64 ntHeaders_{};
    uint32_t baseOfData_ = 0;
    uint32_t ntHeadersSize_ = 0;
    uint32_t pointerSize_ = 0;
    std::vector<PeSectionHeader> sections_;
    bool lastResult_ = false;
};
