// libFuzzer target over what lib_magic64 does with the bytes of a compiled database before
// libmagic sees them: the image check, the tagging of every description, the rule index and the
// reading of answers made from that database. The input is taken as a compiled file; where the
// image check refuses it, its bytes are still used as entry records under a sound header, so
// that any bytes reach the tagging. The database is built from two such images, as a list of
// two files would be.
//
// libmagic prints a description as a C string from the start of its field, so it reads on past
// a field without a NUL. The tagged copy must print, for every entry, exactly the tag and then
// what the file's own record prints, or nothing changed at all; every other byte stays as it
// was. Each tag names the entry it stands in, and an answer made of tagged descriptions reads
// back as the same text with the same entries in the same order.

#include "Answer.h"
#include "CompiledImage.h"
#include "Database.h"
#include "Listing.h"
#include "Rules.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "database_fuzz: %s\n", what);
        std::abort();
    }
}

constexpr uint32_t kMagicNumber = 0xF11E041C, kVersion = 18;
constexpr size_t kDescSize = 64;
constexpr size_t kMaxAssembled = 16; // entries in one answer

void PutWord(uint8_t* p, uint32_t v)
{
    std::memcpy(p, &v, sizeof v);
}
uint32_t Word(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The input under a header that the image check accepts: its own records when it starts with
// a header, else all of it; the last record is filled up with NULs.
lm64::ImageBytes Repaired(const uint8_t* data, size_t size)
{
    const bool headed = size >= lm64::kEntrySize && Word(data) == kMagicNumber;
    const uint8_t* records = headed ? data + lm64::kEntrySize : data;
    const size_t length = headed ? size - lm64::kEntrySize : size;
    const size_t count = (length + lm64::kEntrySize - 1) / lm64::kEntrySize;
    lm64::ImageBytes bytes((count + 1) * lm64::kEntrySize);
    std::memset(bytes.data(), 0, bytes.size());
    if (headed)
        std::memcpy(bytes.data(), data, lm64::kEntrySize);
    if (length)
        std::memcpy(bytes.data() + lm64::kEntrySize, records, length);
    const size_t regular = headed ? std::min<size_t>(Word(data + 8), count) : count - count / 4;
    PutWord(bytes.data(), kMagicNumber);
    PutWord(bytes.data() + 4, kVersion);
    PutWord(bytes.data() + 8, static_cast<uint32_t>(regular));
    PutWord(bytes.data() + 12, static_cast<uint32_t>(count - regular));
    return bytes;
}

// What libmagic prints for the description of the record: its bytes up to the first NUL, which
// may lie past the field, within the record.
std::string_view Printed(const uint8_t* record)
{
    const char* s = reinterpret_cast<const char*>(record + lm64::kDescriptionOffset);
    return std::string_view(s, strnlen(s, lm64::kEntrySize - lm64::kDescriptionOffset));
}

// The tag at the start of a tagged description, and the entry it must name.
struct Tag {
    size_t length = 0; // 0: none
    bool shortForm = false;
    uint32_t id = 0;
};

Tag ReadTag(std::string_view s)
{
    Tag tag;
    for (const size_t digits : {lm64::kLongIdDigits, size_t{1}}) {
        if (s.size() < digits + 2 || s[0] != lm64::kTagOpen || s[digits + 1] != lm64::kTagClose)
            continue;
        uint32_t id = 0;
        bool ok = true;
        for (size_t i = 1; i <= digits && ok; ++i) {
            const int v = lm64::TagDigitValue(s[i]);
            ok = v >= 0;
            id = id * 62 + static_cast<uint32_t>(v);
        }
        if (ok)
            return {digits + 2, digits == 1, id};
    }
    return tag;
}

struct TaggedEntry {
    const lm64::EntryView* entry;
    std::string printed; // with its tag
    std::string_view text; // as the file's own record prints it
};

// Every record of every image against its tagged copy.
std::vector<TaggedEntry> CheckTagging(const lm64::Database& db)
{
    std::vector<TaggedEntry> tagged;
    const auto& images = db.Images();
    Check(db.TaggedImages().size() == images.size(), "an image without its tagged copy");
    for (size_t k = 0; k < images.size(); ++k) {
        const lm64::ImageBytes& original = images[k].Bytes();
        const lm64::ImageBytes& copy = db.TaggedImages()[k];
        Check(copy.size() == original.size(), "the tagged copy changed size");
        Check(std::memcmp(copy.data(), original.data(), lm64::kEntrySize) == 0, "the header changed");
        for (size_t i = 0; i < images[k].Count(); ++i) {
            const uint8_t* was = original.data() + (i + 1) * lm64::kEntrySize;
            const uint8_t* now = copy.data() + (i + 1) * lm64::kEntrySize;
            Check(std::memcmp(was, now, lm64::kDescriptionOffset) == 0, "bytes before the description changed");
            const size_t after = lm64::kDescriptionOffset + kDescSize;
            Check(std::memcmp(was + after, now + after, lm64::kEntrySize - after) == 0,
                  "bytes after the description changed");
            if (std::memcmp(was, now, lm64::kEntrySize) == 0)
                continue;
            const Tag tag = ReadTag(Printed(now));
            Check(tag.length > 0, "a changed description without a tag");
            const lm64::EntryView* named = db.Lookup(tag.shortForm, tag.id);
            Check(named && named->record == was, "a tag names another entry");
            Check(Printed(now).substr(tag.length) == Printed(was), "a tagged description prints other text");
            tagged.push_back({named, std::string(Printed(now)), Printed(was)});
        }
    }
    size_t ids = 0;
    for (uint32_t id = 1; db.Lookup(false, id); ++id)
        ++ids;
    for (uint32_t id = 0; db.Lookup(true, id); ++id)
        ++ids;
    Check(ids == tagged.size(), "a tag that no description carries");
    return tagged;
}

// An index whose listing names every listed entry, as libmagic's own listing would.
std::shared_ptr<const lm64::RuleIndex> CheckRules(const lm64::Database& db)
{
    const std::vector<lm64::Listed> listed = lm64::ListOrder(db.Images());
    lm64::RuleIndex::Inputs inputs;
    for (size_t i = 0; i < listed.size(); ++i) {
        lm64::ListedLine line;
        line.strength = 1000 + i;
        line.line = listed[i].top.Line();
        line.description = std::string(listed[i].description);
        line.mime = std::string(listed[i].mime);
        inputs.listing.push_back(std::move(line));
    }
    Check(lm64::Aligned(listed, inputs.listing), "a listing made from the images is not aligned with them");
    auto rules = lm64::RuleIndex::Build(db, std::move(inputs));
    // A rule of the regular set keeps the strength listed for it; a named block's entry is
    // told by its callers, and without a probe it may stay unknown.
    for (const lm64::Listed& e : listed) {
        const uint64_t found = rules->StrengthOf({&e.top}, {}, false);
        Check(found == 0 || found >= 1000, "a rule has a strength nobody listed");
    }
    return rules;
}

// Answers as libmagic assembles them from the tagged descriptions, raw.
void CheckAnswers(const lm64::Database& db, const lm64::RuleIndex& rules, const std::vector<TaggedEntry>& tagged)
{
    for (size_t first = 0; first < tagged.size(); first += kMaxAssembled) {
        std::string answer, text;
        std::vector<const lm64::EntryView*> entries;
        for (size_t i = first; i < tagged.size() && i < first + kMaxAssembled; ++i) {
            const std::string separator = i > first ? "\n- " : "";
            answer += separator + tagged[i].printed;
            text += separator + std::string(tagged[i].text);
            entries.push_back(tagged[i].entry);
        }
        const lm64::Answer parsed = lm64::ParseAnswer(answer, true, &db);
        Check(parsed.text == text, "the answer's text is not the descriptions' own");
        std::vector<const lm64::EntryView*> read;
        for (const lm64::Segment& m : parsed.matches) {
            Check(m.entries.size() == m.positions.size(), "an entry without its position");
            read.insert(read.end(), m.entries.begin(), m.entries.end());
            if (m.entries.empty() || m.positions[0] != 0)
                continue;
            MagicMatchEntry out{};
            lm64::AttributeMatch(m, true, &rules, {}, false, out);
            Check(out.origin == LM64_ORIGIN_RULE && out.source_line == m.entries[0]->Line(),
                  "a match is not the rule that printed it");
            lm64::Annotate(m, lm64::Annotation::MimeType, 0755);
            lm64::Annotate(m, lm64::Annotation::Extensions, 0644);
        }
        Check(read.size() == entries.size(), "an entry was lost or made up");
        for (size_t i = 0; i < read.size(); ++i)
            Check(read[i]->record == entries[i]->record, "the entries came back in another order");
        for (const lm64::Segment& m : lm64::ParseAnswer(answer, false, &db).matches)
            Check(m.entries.size() == m.positions.size(), "an entry without its position");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string why;
    auto image = lm64::CompiledImage::FromBytes(lm64::CopyOf(data, size), &why);
    if (image) {
        Check(size == (image->Count() + 1) * lm64::kEntrySize, "an image of another size than its entries");
        Check(image->SetSize(0) + image->SetSize(1) == image->Count(), "the sets do not add up");
    } else {
        Check(!why.empty(), "a refusal without its reason");
        image = lm64::CompiledImage::FromBytes(Repaired(data, size));
        Check(image.has_value(), "a sound header was refused");
    }
    std::vector<lm64::CompiledImage> images;
    images.push_back(*lm64::CompiledImage::FromBytes(lm64::CopyOf(image->Bytes())));
    images.push_back(std::move(*image));
    const auto db = lm64::Database::Build(std::move(images));
    const std::vector<TaggedEntry> tagged = CheckTagging(*db);
    const auto rules = CheckRules(*db);
    CheckAnswers(*db, *rules, tagged);
    return 0;
}
