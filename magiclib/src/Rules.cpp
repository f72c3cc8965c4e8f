#include "Rules.h"

#include "Listing.h"
#include "RealMagic.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <set>

namespace lm64 {
namespace {

// Shorter fixed texts ("%s", "a ") would make nearly every built-in answer look untagged.
constexpr size_t kShortestUntaggedPrefix = 4;

size_t IndexIn(const uint8_t* begin, const EntryView& entry)
{
    return static_cast<size_t>(entry.record - begin) / kEntrySize - 1;
}

std::string_view FixedStart(std::string_view description)
{
    const size_t n = description.find_first_of("%$\\");
    return description.substr(0, n);
}

// The block a "use" names: libmagic takes a leading '^' as "with the other byte order".
std::string_view UsedName(const EntryView& entry)
{
    std::string_view name = entry.StringValue();
    if (!name.empty() && name[0] == '^')
        name.remove_prefix(1);
    return name;
}

} // namespace

RuleIndex::Inputs RuleIndex::ReadInputs(const std::vector<std::string>& compiled,
                                        const std::vector<std::string>& sources)
{
    Inputs inputs;
    std::string paths;
    for (const std::string& path : compiled)
        paths += (paths.empty() ? "" : ":") + path;
    // Each is read on a thread of its own: the listing and the compile of the joined sources
    // take about as long, and together longer than the rest of a load.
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
        Image mine{image.Bytes().data(),
                   image.Count(),
                   image.SetSize(0),
                   std::vector<uint64_t>(image.Count()),
                   std::vector<uint32_t>(image.Count()),
                   nullptr};
        if (k < inputs.sources.size() && inputs.sources[k] && inputs.sources[k]->Attach(image))
            mine.source = std::move(inputs.sources[k]);
        uint32_t top = 0;
        for (size_t i = 0; i < image.Count(); ++i) {
            // The named set starts a block of its own even where its first entry were continued.
            if (image.Entry(i).ContinuationLevel() == 0 || i == image.SetSize(0))
                top = static_cast<uint32_t>(i);
            mine.tops[i] = top;
        }
        index->images_.push_back(std::move(mine));
    }
    if (!inputs.listing.empty())
        index->ReadListing(images, inputs.listing);
    index->FindCallers(images);
    index->CollectUntagged(db);
    return index;
}

// The same strengths as the extended listing gives, entry for entry.
void RuleIndex::ReadListing(const std::vector<CompiledImage>& images, const std::vector<ListedLine>& lines)
{
    const std::vector<Listed> entries = ListOrder(images);
    if (!Aligned(entries, lines))
        return;
    for (size_t i = 0; i < entries.size(); ++i)
        images_[entries[i].image].strengths[entries[i].index] = lines[i].strength;
}

// libmagic finds a named block by its name in the named sets of the images in order, the
// first one found wins. Each rule is followed through the blocks it uses, and those they use.
void RuleIndex::FindCallers(const std::vector<CompiledImage>& images)
{
    std::map<std::string_view, BlockRef> named;
    for (size_t k = 0; k < images.size(); ++k)
        for (size_t i = images[k].SetSize(0); i < images[k].Count(); ++i)
            if (const EntryView e = images[k].Entry(i); e.ContinuationLevel() == 0 && e.Type() == kNameType)
                named.emplace(e.StringValue(), BlockRef{k, i});
    auto usedBy = [&](const BlockRef& block) {
        std::vector<BlockRef> used;
        const CompiledImage& image = images[block.first];
        const size_t end = block.second < image.SetSize(0) ? image.SetSize(0) : image.Count();
        for (size_t i = block.second; i < end && (i == block.second || image.Entry(i).ContinuationLevel() != 0); ++i)
            if (const EntryView e = image.Entry(i); e.Type() == kUseType)
                if (auto it = named.find(UsedName(e)); it != named.end())
                    used.push_back(it->second);
        return used;
    };
    std::map<BlockRef, std::vector<BlockRef>> uses;
    for (const auto& [name, block] : named)
        uses[block] = usedBy(block);
    for (size_t k = 0; k < images.size(); ++k)
        for (size_t i = 0; i < images[k].SetSize(0); ++i) {
            if (images[k].Entry(i).ContinuationLevel() != 0)
                continue;
            const BlockRef rule{k, i};
            std::set<BlockRef> reached;
            std::vector<BlockRef> open = usedBy(rule);
            while (!open.empty()) {
                const BlockRef block = open.back();
                open.pop_back();
                if (!reached.insert(block).second)
                    continue;
                const std::vector<BlockRef>& next = uses[block];
                open.insert(open.end(), next.begin(), next.end());
            }
            for (const BlockRef& block : reached)
                callers_[block].push_back(rule);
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

std::optional<RuleIndex::Place> RuleIndex::Locate(const EntryView& entry) const
{
    for (size_t k = 0; k < images_.size(); ++k) {
        const Image& image = images_[k];
        if (entry.record < image.begin + kEntrySize || entry.record >= image.begin + (image.count + 1) * kEntrySize)
            continue;
        const size_t i = IndexIn(image.begin, entry);
        return Place{k, i, image.tops[i], i < image.regular};
    }
    return std::nullopt;
}

const std::vector<RuleIndex::BlockRef>& RuleIndex::CallersOf(const Place& named) const
{
    static const std::vector<BlockRef> none;
    const auto it = callers_.find({named.image, named.top});
    return it == callers_.end() ? none : it->second;
}

const char* RuleIndex::FileOf(const EntryView& entry) const
{
    const std::optional<Place> place = Locate(entry);
    const SourceIndex* source = place ? images_[place->image].source.get() : nullptr;
    return source ? source->FileOf(place->index) : nullptr;
}

uint32_t RuleIndex::LineOf(const EntryView& entry) const
{
    const std::optional<Place> place = Locate(entry);
    const SourceIndex* source = place ? images_[place->image].source.get() : nullptr;
    return source ? source->LineOf(place->index) : entry.Line();
}

uint64_t RuleIndex::StrengthOf(const std::vector<const EntryView*>& entries, const Probe& probe, bool everyMatch) const
{
    std::vector<Place> places;
    for (const EntryView* entry : entries)
        if (auto place = Locate(*entry))
            places.push_back(*place);
    // A rule that printed some of it names itself.
    for (const Place& p : places)
        if (p.regular)
            return images_[p.image].strengths[p.top];
    // Otherwise only the rules that use every named block that printed are left.
    std::vector<BlockRef> left;
    bool first = true;
    for (const Place& p : places) {
        const std::vector<BlockRef>& callers = CallersOf(p);
        if (first)
            left = callers;
        else
            left.erase(std::remove_if(
                           left.begin(), left.end(),
                           [&](const BlockRef& r) { return !std::binary_search(callers.begin(), callers.end(), r); }),
                       left.end());
        first = false;
    }
    if (left.empty())
        return 0;
    const uint64_t strength = StrengthOf(left[0]);
    for (const BlockRef& r : left)
        if (StrengthOf(r) != strength)
            return probe ? Resolve(left, places[0], probe, everyMatch) : 0;
    return strength;
}

// Which of the rules' first tests the item passes, from libmagic itself: an image of just those
// entries, each printing a mark of its own.
uint64_t RuleIndex::Resolve(const std::vector<BlockRef>& callers, const Place& named, const Probe& probe,
                            bool everyMatch) const
{
    constexpr char kMark[] = "lm64 probe ";
    ImageBytes image = CopyOf(images_[callers[0].first].begin, kEntrySize);
    const uint32_t counts[2] = {static_cast<uint32_t>(callers.size()), 0};
    std::memcpy(image.data() + 8, counts, sizeof counts);
    for (size_t n = 0; n < callers.size(); ++n) {
        const uint8_t* record = images_[callers[n].first].begin + (callers[n].second + 1) * kEntrySize;
        image.insert(image.end(), record, record + kEntrySize);
        char mark[64] = {};
        std::snprintf(mark, sizeof mark, "%s%zu;", kMark, n);
        std::memcpy(image.data() + (n + 1) * kEntrySize + kDescriptionOffset, mark, sizeof mark);
    }
    const std::optional<std::string> answer = probe(image);
    if (!answer)
        return 0;
    std::vector<size_t> passed; // in the order of the rules
    for (size_t at = 0; (at = answer->find(kMark, at)) != std::string::npos;) {
        at += sizeof kMark - 1;
        const size_t n = std::strtoul(answer->c_str() + at, nullptr, 10);
        if (n < callers.size() && std::find(passed.begin(), passed.end(), n) == passed.end())
            passed.push_back(n);
    }
    std::sort(passed.begin(), passed.end());
    if (passed.empty())
        return 0;
    const uint64_t strength = StrengthOf(callers[passed[0]]);
    if (std::all_of(passed.begin(), passed.end(), [&](size_t n) { return StrengthOf(callers[n]) == strength; }))
        return strength;
    // libmagic tries rules in this order and stops at the first that prints: when each of those
    // that passed uses the block alike right away, the first one printed it.
    int32_t first = 0, offset = 0;
    if (everyMatch || !UsesRightAway(callers[passed[0]], named, first))
        return 0;
    for (size_t n : passed)
        if (!UsesRightAway(callers[n], named, offset) || offset != first)
            return 0;
    return strength;
}

bool RuleIndex::UsesRightAway(const BlockRef& rule, const Place& named, int32_t& offset) const
{
    const Image& image = images_[rule.first];
    const EntryView name{images_[named.image].begin + (named.top + 1) * kEntrySize};
    for (size_t i = rule.second + 1; i < image.regular; ++i) {
        const EntryView e{image.begin + (i + 1) * kEntrySize};
        if (e.ContinuationLevel() == 0)
            break;
        // A plain offset (no indirection, nothing added) at the first level under the rule.
        if (e.ContinuationLevel() == 1 && e.Type() == kUseType && (e.Flag() & 0x07) == 0 &&
            e.StringValue() == name.StringValue()) {
            std::memcpy(&offset, e.record + 12, sizeof offset);
            return true;
        }
    }
    return false;
}

// Whether part, which followed libmagic's separator, goes on with the rule that printed before:
// its first entry is no rule's start, and it follows what printed before in the same block, or
// lies in a named block that the rule printing before uses.
bool RuleIndex::Continues(const Segment& before, const Segment& part) const
{
    if (part.entries.empty() || before.entries.empty() ||
        std::string_view(part.text).substr(0, part.positions[0]).find_first_not_of(" ,") != std::string_view::npos)
        return false;
    const std::optional<Place> next = Locate(*part.entries[0]);
    if (!next || (next->regular && next->index == next->top))
        return false;
    for (auto it = before.entries.rbegin(); it != before.entries.rend(); ++it) {
        const std::optional<Place> p = Locate(**it);
        if (p && p->image == next->image && p->top == next->top)
            return p->index < next->index;
    }
    if (next->regular)
        return false;
    const std::vector<BlockRef>& users = CallersOf(*next);
    for (const EntryView* entry : before.entries) {
        const std::optional<Place> p = Locate(*entry);
        if (!p)
            continue;
        if (p->regular) {
            if (std::binary_search(users.begin(), users.end(), BlockRef{p->image, p->top}))
                return true;
            continue;
        }
        for (const BlockRef& rule : CallersOf(*p))
            if (std::binary_search(users.begin(), users.end(), rule))
                return true;
    }
    return false;
}

void RuleIndex::JoinContinuations(std::vector<Segment>& matches) const
{
    for (size_t i = 1; i < matches.size();) {
        if (!Continues(matches[i - 1], matches[i])) {
            ++i;
            continue;
        }
        Segment& into = matches[i - 1];
        const size_t shift = into.text.size();
        into.text += matches[i].text;
        into.entries.insert(into.entries.end(), matches[i].entries.begin(), matches[i].entries.end());
        for (size_t at : matches[i].positions)
            into.positions.push_back(at + shift);
        matches.erase(matches.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

bool RuleIndex::StartsLikeUntagged(std::string_view text) const
{
    return std::any_of(untagged_.begin(), untagged_.end(),
                       [&](const std::string& prefix) { return text.substr(0, prefix.size()) == prefix; });
}

// libmagic's other tests are left out, but for its text test: without it no rule for text is
// tried.
RuleIndex::Probe LibmagicProbe(const std::function<const char*(void* inner)>& call, size_t& calls)
{
    constexpr int kNoRules = 0x4000, kNoTokens = 0x100000;
    constexpr int kNoOtherTests = (kOnlyTextTests & ~kNoRules) | kNoTokens;
    return [&calls, call](const ImageBytes& image) -> std::optional<std::string> {
        const RealMagic& m = *Real();
        void* inner = m.open(kContinue | kRaw | kNoOtherTests);
        if (!inner)
            return std::nullopt;
        void* buffers[] = {const_cast<uint8_t*>(image.data())};
        size_t sizes[] = {image.size()};
        std::optional<std::string> answer;
        if (m.load_buffers(inner, buffers, sizes, 1) == 0) {
            ++calls;
            if (const char* text = call(inner))
                answer = text;
        }
        m.close(inner);
        return answer;
    };
}

void AttributeMatch(const Segment& match, bool tagged, const RuleIndex* rules, const RuleIndex::Probe& probe,
                    bool everyMatch, MagicMatchEntry& out)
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
    out.source_file = rules->FileOf(first);
    out.source_line = rules->LineOf(first);
    out.strength = rules->StrengthOf(match.entries, probe, everyMatch);
}

} // namespace lm64
