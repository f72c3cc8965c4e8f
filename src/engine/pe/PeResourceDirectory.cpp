#include "engine/pe/PeResourceDirectory.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/ByteStream.h"
#include "engine/pe/PeImage.h"
#include "support/Text.h"

const char* DescribeResourceProblem(PeResourceProblem problem)
{
    switch (problem) {
    case PeResourceProblem::LoopDetected: return "loop detected";
    case PeResourceProblem::TooDeep: return "resource tree nested too deeply";
    case PeResourceProblem::DirectoryOutOfBounds: return "resource subdirectory beyond the resource directory";
    case PeResourceProblem::NameOutOfBounds: return "resource name beyond the resource directory";
    case PeResourceProblem::DataEntryOutOfBounds: return "resource data entry beyond the resource directory";
    case PeResourceProblem::Overlap: return "resource directory records overlap";
    }
    return "damaged resource directory";
}

bool CPeResourceEvents::OnResourceType(CPeResourceDirectory&, const PeResourceId&)
{
    return true;
}

void CPeResourceEvents::OnResourceProblem(CPeResourceDirectory&, PeResourceProblem, uint32_t)
{ }

// The size is the file's own word: memory is set aside only once the file is known to hold
// that many bytes at the directory's offset.
static bool ReadDirectory(CByteStream& stream, uint64_t offset, uint32_t size, std::vector<uint8_t>& data)
{
    const uint64_t streamSize = stream.GetSize();
    if (offset > streamSize || size > streamSize - offset)
        return false;
    try {
        data.resize(size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    uint64_t got = 0;
    return stream.Read(offset, size, data.data(), got) && got == size;
}

bool CPeResourceDirectory::Load(CPeImage& image)
{
    image_ = nullptr;
    data_.clear();
    const PeDataDirectory directory = image.GetResourceDirectory();
    CByteStream* stream = image.GetStream();
    uint64_t offset = 0;
    if (directory.VirtualAddress == 0 || directory.Size == 0 || stream == nullptr ||
        !image.RvaToOffset(directory.VirtualAddress, offset))
        return false;
    const bool opened = !stream->IsOpen();
    if (opened && !stream->Open())
        return false;
    const bool read = ReadDirectory(*stream, offset, directory.Size, data_);
    streamSize_ = stream->GetSize();
    if (opened)
        stream->Close();
    if (!read) {
        std::vector<uint8_t>().swap(data_);
        return false;
    }
    image_ = &image;
    fileOffset_ = offset;
    return true;
}

bool CPeResourceDirectory::Walk(CPeResourceEvents& events)
{
    if (image_ == nullptr)
        return false;
    events_ = &events;
    visited_.clear();
    problems_ = 0;
    budget_ = 4 * uint64_t{data_.size()} + 65536;
    stopped_ = false;
    Branch branch;
    WalkDirectory(0, -1, branch);
    events_ = nullptr;
    return true;
}

bool CPeResourceDirectory::Holds(uint64_t offset, uint64_t count) const
{
    return offset <= data_.size() && count <= data_.size() - offset;
}

// Directories at distinct offsets may still share their bytes, and names may be shared by any
// number of entries, so that a small directory could describe a tree of square size. The
// records of a well-formed tree do not overlap, so reading a few times the directory's size
// is enough for any of them and bounds the work on the others.
bool CPeResourceDirectory::Spend(uint64_t bytes, uint32_t offset)
{
    if (stopped_)
        return false;
    if (bytes > budget_) {
        stopped_ = true;
        Report(PeResourceProblem::Overlap, offset);
        return false;
    }
    budget_ -= bytes;
    return true;
}

void CPeResourceDirectory::Report(PeResourceProblem problem, uint32_t offset)
{
    problems_ |= static_cast<uint32_t>(problem);
    events_->OnResourceProblem(*this, problem, offset);
}

// Level -1 is the root, whose entries are the types. Each subdirectory is entered once per
// walk: a second visit is a cycle, or a sharing that could multiply the work without end.
void CPeResourceDirectory::WalkDirectory(uint32_t offset, int level, Branch& branch)
{
    if (!visited_.insert(offset).second) {
        Report(PeResourceProblem::LoopDetected, offset);
        return;
    }
    PeResourceDirectoryHeader header{};
    if (!Holds(offset, sizeof header)) {
        Report(PeResourceProblem::DirectoryOutOfBounds, offset);
        return;
    }
    std::memcpy(&header, data_.data() + offset, sizeof header);
    uint64_t count = uint64_t{header.NumberOfNamedEntries} + header.NumberOfIdEntries;
    const uint64_t first = uint64_t{offset} + sizeof header;
    if (!Holds(first, count * sizeof(PeResourceDirectoryEntry))) {
        Report(PeResourceProblem::DirectoryOutOfBounds, offset);
        // A root whose counts overstate its entries still holds the real ones at its start:
        // those inside the directory are walked. A subdirectory that runs past it is dropped.
        if (level >= 0)
            return;
        count = (data_.size() - first) / sizeof(PeResourceDirectoryEntry);
    }
    const uint64_t bytes = count * sizeof(PeResourceDirectoryEntry);
    if (!Spend(sizeof header + bytes, offset))
        return;
    for (uint64_t i = 0; i < count && !stopped_; ++i) {
        const auto at = static_cast<uint32_t>(first + i * sizeof(PeResourceDirectoryEntry));
        PeResourceDirectoryEntry entry{};
        std::memcpy(&entry, data_.data() + at, sizeof entry);
        if (level < 0)
            VisitRoot(entry, at, branch);
        else
            VisitEntry(entry, at, level, branch);
    }
}

// A root entry that holds data directly belongs to no type and is passed over.
void CPeResourceDirectory::VisitRoot(const PeResourceDirectoryEntry& entry, uint32_t at, Branch& branch)
{
    PeResourceId type;
    if (!ReadKey(entry, at, type) || (entry.OffsetToData & kPeResourceHighBit) == 0 ||
        !events_->OnResourceType(*this, type))
        return;
    branch.type = std::move(type);
    branch.name = {};
    EnterSubdirectory(entry.OffsetToData & ~kPeResourceHighBit, 0, branch);
}

void CPeResourceDirectory::VisitEntry(const PeResourceDirectoryEntry& entry, uint32_t at, int level, Branch& branch)
{
    PeResourceId key;
    if (!ReadKey(entry, at, key))
        return;
    if (level == 0)
        branch.name = key;
    if ((entry.OffsetToData & kPeResourceHighBit) != 0)
        EnterSubdirectory(entry.OffsetToData & ~kPeResourceHighBit, level + 1, branch);
    else
        ReportData(entry.OffsetToData, level, branch, std::move(key));
}

void CPeResourceDirectory::EnterSubdirectory(uint32_t offset, int level, Branch& branch)
{
    if (level > kMaxLevel) {
        Report(PeResourceProblem::TooDeep, offset);
        return;
    }
    WalkDirectory(offset, level, branch);
}

// Resources whose data entry cannot be read are still reported (located false), so that a
// count of a kind's resources does not depend on the state of their data.
void CPeResourceDirectory::ReportData(uint32_t offset, int level, const Branch& branch, PeResourceId key)
{
    PeResource resource;
    resource.type = branch.type;
    resource.name = branch.name;
    if (level >= 1)
        resource.language = std::move(key);
    resource.level = level;
    resource.located = LocateData(offset, resource);
    events_->OnResource(*this, resource);
}

bool CPeResourceDirectory::LocateData(uint32_t offset, PeResource& resource)
{
    PeResourceDataEntry entry{};
    if (!Holds(offset, sizeof entry)) {
        Report(PeResourceProblem::DataEntryOutOfBounds, offset);
        return false;
    }
    std::memcpy(&entry, data_.data() + offset, sizeof entry);
    resource.rva = entry.OffsetToData;
    resource.declaredSize = entry.Size;
    resource.codePage = entry.CodePage;
    uint64_t fileOffset = 0;
    if (!image_->RvaToOffset(entry.OffsetToData, fileOffset) || fileOffset > streamSize_)
        return false;
    resource.offset = fileOffset;
    resource.size = std::min<uint64_t>(entry.Size, streamSize_ - fileOffset);
    resource.truncated = resource.size < entry.Size;
    return true;
}

bool CPeResourceDirectory::ReadKey(const PeResourceDirectoryEntry& entry, uint32_t at, PeResourceId& key)
{
    key = {};
    if ((entry.Name & kPeResourceHighBit) == 0) {
        key.id = entry.Name;
        return true;
    }
    key.named = true;
    if (!ReadName(entry.Name & ~kPeResourceHighBit, key.name)) {
        if (!stopped_)
            Report(PeResourceProblem::NameOutOfBounds, at);
        return false;
    }
    return true;
}

bool CPeResourceDirectory::ReadName(uint32_t offset, std::string& name)
{
    uint16_t units = 0;
    if (!Holds(offset, sizeof units))
        return false;
    std::memcpy(&units, data_.data() + offset, sizeof units);
    if (!Holds(uint64_t{offset} + sizeof units, uint64_t{units} * 2))
        return false;
    if (!Spend(sizeof units + uint64_t{units} * 2, offset))
        return false;
    // Names are stored as UTF-16 without a check on their pairs; a lone surrogate becomes U+FFFD
    // so that the name is always valid UTF-8.
    const auto* bytes = reinterpret_cast<const char*>(data_.data() + offset + sizeof units);
    name = text::Utf16LeBytesToUtf8(std::string_view(bytes, size_t{units} * 2));
    return true;
}
