#pragma once
// A loaded database: the compiled images as read, and a copy of each in which every printed
// description starts with a short tag naming its entry. libmagic identifies with the tagged
// copy; the tags in its answer tell which entries produced each match, so the MIME type and
// extensions of a match are those of the entries that printed it, without extra passes.

#include "CompiledImage.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lm64 {

class Database {
public:
    static std::shared_ptr<const Database> Build(std::vector<CompiledImage> images);

    const std::vector<ImageBytes>& TaggedImages() const { return tagged_; }
    const std::vector<CompiledImage>& Images() const { return images_; }
    // The entry a tag names, or null.
    const EntryView* Lookup(bool shortForm, uint32_t id) const;
    // The flag of the rule (the top-level entry) whose block holds entry: which of libmagic's
    // passes try it (kBinaryTest, kTextTest or both). None for an entry of a named block, which
    // prints for whichever rule uses it, or of no image of this database.
    std::optional<uint8_t> RuleFlag(const EntryView& entry) const;

private:
    struct Ref {
        uint32_t image;
        uint32_t entry;
    };
    void Tag(uint32_t image);

    std::vector<CompiledImage> images_;
    std::vector<ImageBytes> tagged_;
    std::vector<EntryView> long_; // id - 1
    std::vector<EntryView> short_; // id
};

// Tags as they appear in a raw answer: "\x01" + 3 (or, for long descriptions, 1) id
// characters + "\x02". In a printable answer libmagic writes the two control bytes as "\001"
// and "\002".
constexpr char kTagOpen = '\x01';
constexpr char kTagClose = '\x02';
constexpr size_t kLongIdDigits = 3;
int TagDigitValue(char c);

} // namespace lm64
