#include "Rules.h"

#include "Listing.h"

#include <algorithm>
#include <future>

namespace lm64 {
namespace {

// Shorter fixed texts ("%s", "a ") would make nearly every built-in answer look untagged.
constexpr size_t kShortestUntaggedPrefix = 4;

size_t IndexIn(const uint8_t* begin, const EntryView& entry)
{
    return static_cast<size_t>(entry.record - begin) / kEntrySize - 1;
}

size_t BlockLines(const CompiledImage& image, size_t top, size_t end)
{
    size_t i = top + 1;
    while (i < end && image.Entry(i).ContinuationLevel() != 0)
        ++i;
    return i - top;
}

std::string_view FixedStart(std::string_view description)
{
    const size_t n = description.find_first_of("%$\\");
    return description.substr(0, n);
}

} // namespace

RuleIndex::Inputs RuleIndex::ReadInputs(const std::vector<std::string>& compiled,
                                        const std::vector<std::string>& sources)
{
    Inputs inputs;
    std::string paths;
    for (const std::string& path : compiled)
        paths += (paths.empty() ? "" : ":") + path;
    // Each is read on a thread of its own: the listing and the scan of a source folder take
    // about as long, and together longer than the rest of a load.
    std::vector<std::future<std::unique_ptr<SourceIndex>>> scans;
    for (const std::string& root : sources)
        scans.push_back(std::async(std::launch::async,
                                   [&root] { return root.empty() ? nullptr : std::make_unique<SourceIndex>(root); }));
    inputs.listing = ParseListing(CaptureListing(paths));
    for (auto& scan : scans)
        inputs.sources.push_back(scan.get());
    return inputs;
}

std::shared_ptr<const RuleIndex> RuleIndex::Build(const Database& db, Inputs inputs)
{
    auto index = std::make_shared<RuleIndex>();
    const std::vector<CompiledImage>& images = db.Images();
    for (size_t k = 0; k < images.size(); ++k) {
        const CompiledImage& image = images[k];
        index->images_.push_back(
            {image.Bytes().data(), image.Count(), image.SetSize(0), std::vector<Rule>(image.Count())});
        index->sources_.push_back(k < inputs.sources.size() ? std::move(inputs.sources[k]) : nullptr);
    }
    index->ReadListing(images, inputs.listing);
    index->NameBlocks(images);
    index->CollectUntagged(db);
    return index;
}

// The same strengths and file names as the extended listing gives, entry for entry.
void RuleIndex::ReadListing(const std::vector<CompiledImage>& images, const std::vector<ListedLine>& lines)
{
    const std::vector<Listed> entries = ListOrder(images);
    if (!Aligned(entries, lines))
        return;
    for (size_t i = 0; i < entries.size(); ++i) {
        const Listed& e = entries[i];
        Rule& rule = images_[e.image].rules[IndexIn(images_[e.image].begin, e.top)];
        rule.strength = lines[i].strength;
        if (SourceIndex* source = sources_[e.image].get(); source && !rule.file)
            rule.file = source->Find(lines[i].line, e.entryLines, e.description, lines[i].kind);
    }
}

// Named blocks are not listed: their file is the one file with such a block on that line.
void RuleIndex::NameBlocks(const std::vector<CompiledImage>& images)
{
    for (size_t k = 0; k < images.size(); ++k) {
        const SourceIndex* source = sources_[k].get();
        const CompiledImage& image = images[k];
        for (size_t i = image.SetSize(0); source && i < image.Count(); ++i) {
            const EntryView entry = image.Entry(i);
            if (entry.ContinuationLevel() == 0)
                images_[k].rules[i].file = source->FindUnique(entry.Line(), BlockLines(image, i, image.Count()));
        }
    }
}

void RuleIndex::CollectUntagged(const Database& db)
{
    const std::vector<CompiledImage>& images = db.Images();
    for (size_t k = 0; k < images.size() && k < db.TaggedImages().size(); ++k) {
        const ImageBytes& tagged = db.TaggedImages()[k];
        for (size_t i = 0; i < images[k].Count(); ++i) {
            // Nearly every description carries a tag: its first byte tells, without reading more.
            const uint8_t* copy = tagged.data() + (i + 1) * kEntrySize;
            if (static_cast<char>(copy[kDescriptionOffset]) == kTagOpen)
                continue;
            const std::string_view prefix = FixedStart(images[k].Entry(i).Description());
            if (prefix.size() >= kShortestUntaggedPrefix)
                untagged_.emplace_back(prefix);
        }
    }
    std::sort(untagged_.begin(), untagged_.end());
    untagged_.erase(std::unique(untagged_.begin(), untagged_.end()), untagged_.end());
}

std::optional<RuleIndex::Found> RuleIndex::Find(const EntryView& entry) const
{
    for (const Image& image : images_) {
        if (entry.record < image.begin + kEntrySize || entry.record >= image.begin + (image.count + 1) * kEntrySize)
            continue;
        size_t i = IndexIn(image.begin, entry);
        const size_t first = i < image.regular ? 0 : image.regular;
        while (i > first && EntryView{image.begin + (i + 1) * kEntrySize}.ContinuationLevel() != 0)
            --i;
        return Found{image.rules[i], i < image.regular};
    }
    return std::nullopt;
}

bool RuleIndex::StartsLikeUntagged(std::string_view text) const
{
    return std::any_of(untagged_.begin(), untagged_.end(),
                       [&](const std::string& prefix) { return text.substr(0, prefix.size()) == prefix; });
}

void AttributeMatch(const Segment& match, bool tagged, const RuleIndex* rules, MagicMatchEntry& out)
{
    if (!tagged)
        return; // LM64_ORIGIN_UNKNOWN
    if (match.entries.empty()) {
        out.origin = rules && rules->StartsLikeUntagged(match.text) ? LM64_ORIGIN_UNKNOWN : LM64_ORIGIN_BUILTIN;
        return;
    }
    // Text before the first tag (other than the separators of a listed match) was printed by an
    // entry without a tag: the tagged one is then not the entry that started the description.
    const std::string_view before = std::string_view(match.text).substr(0, match.positions[0]);
    if (before.find_first_not_of(" ,") != std::string_view::npos)
        return;
    const EntryView& first = *match.entries[0];
    out.origin = LM64_ORIGIN_RULE;
    out.source_line = first.Line();
    if (!rules)
        return;
    const std::optional<RuleIndex::Found> found = rules->Find(first);
    if (!found)
        return;
    out.source_file = found->rule.file;
    if (found->regular) {
        out.strength = found->rule.strength;
        return;
    }
    // A named block prints for the rule that used it; that rule's own entries show which it was.
    for (const EntryView* entry : match.entries)
        if (auto caller = rules->Find(*entry); caller && caller->regular) {
            out.strength = caller->rule.strength;
            return;
        }
}

} // namespace lm64
