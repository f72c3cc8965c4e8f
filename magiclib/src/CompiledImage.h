#pragma once
// A compiled magic database as libmagic writes it (a ".mgc" file): a header record followed by
// fixed-size entry records, the regular set first and then the named set. Only the layout of
// the installed libmagic is understood; anything else is refused, and the caller then loads
// the database without the attribution that this layout makes possible.

#include "ImageBytes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lm64 {

constexpr size_t kEntrySize = 376;
constexpr size_t kDescriptionOffset = 160; // of an entry record: its description, 64 bytes

struct EntryView {
    const uint8_t* record = nullptr;

    uint16_t ContinuationLevel() const;
    uint8_t Flag() const;
    uint8_t Type() const;
    uint32_t Line() const;
    std::string_view Description() const;
    std::string_view StringValue() const; // the test's string: for "name" and "use", the block's name
    std::string_view MimeType() const;
    std::string_view Extensions() const;
};

enum : uint8_t { kBinaryTest = 0x20, kTextTest = 0x40, kNoSpace = 0x10 };
enum : uint8_t { kNameType = 45, kUseType = 46 }; // libmagic's FILE_NAME and FILE_USE

class CompiledImage {
public:
    // Checks the header, version and record count against the buffer's length; why, when given,
    // receives what is wrong.
    static std::optional<CompiledImage> FromBytes(ImageBytes bytes, std::string* why = nullptr);

    size_t Count() const { return count_; }
    size_t SetSize(int set) const { return set == 0 ? regular_ : named_; }
    // Entry i of the whole image, 0-based, regular set first.
    EntryView Entry(size_t i) const { return EntryView{bytes_.data() + (i + 1) * kEntrySize}; }
    const ImageBytes& Bytes() const { return bytes_; }

private:
    ImageBytes bytes_;
    size_t count_ = 0;
    size_t regular_ = 0;
    size_t named_ = 0;
};

} // namespace lm64
