#include "CompiledImage.h"

#include <cstring>

namespace lm64 {
namespace {

constexpr uint32_t kMagicNumber = 0xF11E041C;
constexpr uint32_t kVersion = 18;
// Offsets inside an entry record.
constexpr size_t kFlag = 2, kType = 6, kLine = 20, kValue = 32, kValueSize = 128, kDesc = kDescriptionOffset,
                 kDescSize = 64;
constexpr size_t kMime = 224, kMimeSize = 80, kExt = 312, kExtSize = 64;

uint32_t Word(const uint8_t* p)
{
    // memcpy works at any alignment and keeps the machine's own byte order.
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

std::string_view Text(const uint8_t* p, size_t size)
{
    const char* s = reinterpret_cast<const char*>(p);
    // A text may fill its field with no terminator, so the search stops at size.
    return std::string_view(s, strnlen(s, size));
}

} // namespace

uint16_t EntryView::ContinuationLevel() const
{
    uint16_t v;
    std::memcpy(&v, record, sizeof v);
    return v;
}

uint8_t EntryView::Flag() const
{
    return record[kFlag];
}
uint8_t EntryView::Type() const
{
    return record[kType];
}
uint32_t EntryView::Line() const
{
    return Word(record + kLine);
}
std::string_view EntryView::Description() const
{
    return Text(record + kDesc, kDescSize);
}
std::string_view EntryView::StringValue() const
{
    return Text(record + kValue, kValueSize);
}
std::string_view EntryView::MimeType() const
{
    return Text(record + kMime, kMimeSize);
}
std::string_view EntryView::Extensions() const
{
    return Text(record + kExt, kExtSize);
}

std::optional<CompiledImage> CompiledImage::FromBytes(ImageBytes bytes, std::string* why)
{
    auto refuse = [why](const std::string& reason) {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    // This also guarantees that the header words read below lie inside the buffer.
    if (bytes.size() < kEntrySize || bytes.size() % kEntrySize != 0)
        return refuse("too small or cut off");
    const uint8_t* head = bytes.data();
    if (Word(head) != kMagicNumber)
        return refuse("bad magic number");
    if (Word(head + 4) != kVersion)
        return refuse("version " + std::to_string(Word(head + 4)) + ", not " + std::to_string(kVersion));
    const size_t regular = Word(head + 8), named = Word(head + 12);
    // One record is the header: 1128 bytes make three records of 376, so the two counts must add
    // up to 2.
    const size_t count = bytes.size() / kEntrySize - 1;
    if (regular + named != count)
        return refuse("its entry counts do not match its size");
    CompiledImage image;
    image.bytes_ = std::move(bytes);
    image.count_ = count;
    image.regular_ = regular;
    image.named_ = named;
    return image;
}

} // namespace lm64
