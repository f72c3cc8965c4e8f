#include "Database.h"

#include <cstring>

namespace lm64 {
namespace {

constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr uint32_t kBase = 62;
// Long ids run from 1 to 238327, which is written "zzz"; "000" is not used.
constexpr uint32_t kLongIds = kBase * kBase * kBase - 1;
constexpr size_t kDescOffset = kDescriptionOffset, kDescCapacity = 63; // plus the terminator

// ascmagic rewrites a final " text" of the answer; a tag in front of such a word would hide it.
bool MustStayUntagged(std::string_view d)
{
    return d.empty() || d == "text" || d == "text executable" || d.find(kTagOpen) != std::string_view::npos ||
           d.find(kTagClose) != std::string_view::npos;
}

// What a tag may take of the description field. A compiled file may fill all 64 bytes without a
// terminator (libmagic accepts it and prints on into the fields behind); such an entry has no
// room, and stays untagged so that libmagic prints it as it prints the file's own.
size_t Room(std::string_view desc)
{
    return desc.size() < kDescCapacity ? kDescCapacity - desc.size() : 0;
}

void WriteTagged(uint8_t* record, std::string_view desc, const std::string& tag)
{
    char buffer[kDescCapacity + 1] = {};
    if (tag.size() > Room(desc))
        return;
    std::memcpy(buffer, tag.data(), tag.size());
    std::memcpy(buffer + tag.size(), desc.data(), desc.size());
    std::memcpy(record + kDescOffset, buffer, sizeof buffer);
}

std::string LongTag(uint32_t id)
{
    // Id 63 gives the digits 0, 1 and 1.
    std::string tag(1, kTagOpen);
    tag += kDigits[id / (kBase * kBase)];
    tag += kDigits[(id / kBase) % kBase];
    tag += kDigits[id % kBase];
    tag += kTagClose;
    return tag;
}

} // namespace

int TagDigitValue(char c)
{
    // strchr would also find the terminator of kDigits, so a zero character is turned away first.
    const char* p = c ? std::strchr(kDigits, c) : nullptr;
    return p ? static_cast<int>(p - kDigits) : -1;
}

std::shared_ptr<const Database> Database::Build(std::vector<CompiledImage> images)
{
    auto db = std::make_shared<Database>();
    db->images_ = std::move(images);
    for (uint32_t i = 0; i < db->images_.size(); ++i)
        db->Tag(i);
    return db;
}

void Database::Tag(uint32_t imageIndex)
{
    const CompiledImage& image = images_[imageIndex];
    ImageBytes copy = CopyOf(image.Bytes());
    long_.reserve(long_.size() + image.Count());
    for (size_t i = 0; i < image.Count(); ++i) {
        EntryView entry = image.Entry(i);
        std::string_view desc = entry.Description();
        if (MustStayUntagged(desc))
            continue;
        uint8_t* record = copy.data() + (i + 1) * kEntrySize;
        const size_t room = Room(desc);
        if (room >= kLongIdDigits + 2 && long_.size() < kLongIds) {
            long_.push_back(entry);
            WriteTagged(record, desc, LongTag(static_cast<uint32_t>(long_.size())));
        } else if (room >= 3 && short_.size() < kBase) {
            WriteTagged(record, desc, std::string{kTagOpen, kDigits[short_.size()], kTagClose});
            short_.push_back(entry);
        }
    }
    tagged_.push_back(std::move(copy));
}

const EntryView* Database::Lookup(bool shortForm, uint32_t id) const
{
    if (shortForm)
        return id < short_.size() ? &short_[id] : nullptr;
    return id >= 1 && id <= long_.size() ? &long_[id - 1] : nullptr;
}

std::optional<uint8_t> Database::RuleFlag(const EntryView& entry) const
{
    for (const CompiledImage& image : images_) {
        const uint8_t* first = image.Bytes().data() + kEntrySize;
        if (entry.record < first || entry.record >= first + image.Count() * kEntrySize)
            continue;
        size_t i = static_cast<size_t>(entry.record - first) / kEntrySize;
        if (i >= image.SetSize(0))
            return std::nullopt;
        while (i > 0 && image.Entry(i).ContinuationLevel() != 0)
            --i;
        return image.Entry(i).Flag();
    }
    return std::nullopt;
}

} // namespace lm64
