// Parses the input as a PE image held in memory, maps addresses through its section table and
// walks its resource tree, reading every resource through a view as resource analysis does.
// Beyond the sanitizers it checks the two promises made for hostile files: no resource is
// placed past the end of the file, and no read asks for more than the file holds.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "engine/SubStream.h"
#include "engine/pe/MemoryStream.h"
#include "engine/pe/PeImage.h"
#include "engine/pe/PeResourceDirectory.h"

namespace {

class CReadingEvents : public CPeResourceEvents {
public:
    explicit CReadingEvents(CByteStream& stream) : stream_(stream) { }

    void OnResource(CPeResourceDirectory&, const PeResource& resource) override
    {
        if (resource.offset + resource.size > stream_.GetSize())
            __builtin_trap();
        if (!resource.located || resource.size == 0)
            return;
        CSubStream view(stream_, resource.offset, resource.size);
        uint8_t head[64];
        uint64_t got = 0;
        view.Read(0, sizeof head, head, got);
        view.Read(resource.size - 1, sizeof head, head, got);
        if (got != 1)
            __builtin_trap();
    }

private:
    CByteStream& stream_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CMemoryStream stream(data, size);
    CPeImage image(&stream);
    const bool parsed = image.Parse();
    uint64_t offset = 0;
    image.RvaToOffset(0x1000, offset);
    if (parsed) {
        for (const PeSectionHeader& section : image.GetSections())
            image.RvaToOffset(section.VirtualAddress, offset);
        stream.Open();
        CPeResourceDirectory directory;
        if (directory.Load(image)) {
            CReadingEvents events(stream);
            directory.Walk(events);
        }
    }
    if (stream.LargestRead() > std::max<uint64_t>(size, 4096))
        __builtin_trap();
    return 0;
}
