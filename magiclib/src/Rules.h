#pragma once
// Which rule printed a match. For every entry of a loaded database: the source file that holds
// it (exactly, from the joined compile of its sources) and, for each top-level entry, the
// strength libmagic ranks it with (libmagic computes it only for its own listing, which is read
// back once per database). A named block (reached through "use") is not ranked: a match it
// printed has the strength of the rule that used it. Matches are attributed from the tags of
// the answer: the entry whose text starts the description gives the file and line, the rule
// it belongs to the strength.

#include "Answer.h"
#include "Database.h"
#include "Listing.h"
#include "SourceIndex.h"
#include "lib_magic64.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lm64 {

class RuleIndex {
public:
    // What the index is made of besides the database: libmagic's listing of the compiled files,
    // parsed, and the joined compile of the source files. Reading them needs only the file
    // names, so it can go on while the database is read and tagged.
    struct Inputs {
        std::vector<ListedLine> listing;
        std::vector<std::unique_ptr<SourceIndex>> sources; // by image; null where not known
    };
    // compiled: the ".mgc" file each image was read from; sources: the folder or file of sources
    // it was compiled from, "" when it was read compiled (its files are not known then).
    static Inputs ReadInputs(const std::vector<std::string>& compiled, const std::vector<std::string>& sources);
    static std::shared_ptr<const RuleIndex> Build(const Database& db, Inputs inputs);

    // The source file of an entry of the database and the line it stands on there; null and
    // the compiled line when its sources are not known.
    const char* FileOf(const EntryView& entry) const;
    uint32_t LineOf(const EntryView& entry) const;
    // Runs libmagic on the item being identified with another compiled image, every match
    // listed: its answer, or nullopt.
    using Probe = std::function<std::optional<std::string>(const ImageBytes& image)>;
    // The strength of the rule that printed entries (in the order they printed): the rule they
    // belong to, or for a named block the one rule that can have used it (or the strength
    // shared by all that can). When rules of several strengths use the block, probe tells
    // whose tests the item passes. everyMatch: the answer lists every match. 0 when not known.
    uint64_t StrengthOf(const std::vector<const EntryView*>& entries, const Probe& probe, bool everyMatch) const;
    // With every match listed, libmagic also starts a new match when a rule goes on printing
    // after a named block it used has printed: such parts are joined to the match they continue.
    void JoinContinuations(std::vector<Segment>& matches) const;
    // Whether text starts with the fixed text of a description that carries no tag: such a
    // match may come from the database although no tag says so.
    bool StartsLikeUntagged(std::string_view text) const;

private:
    // An entry's place: its image, its index there and the index of the top-level entry of
    // its block (a rule of the regular set, or a named block).
    struct Place {
        size_t image = 0, index = 0, top = 0;
        bool regular = false;
        bool operator==(const Place&) const = default;
    };
    struct Image {
        const uint8_t* begin = nullptr;
        size_t count = 0;
        size_t regular = 0;
        std::vector<uint64_t> strengths; // by entry index; set for top-level entries of the regular set
        std::vector<uint32_t> tops; // by entry index: the top-level entry of its block
        std::unique_ptr<SourceIndex> source; // attached to the image, or null
    };
    using BlockRef = std::pair<size_t, size_t>; // image, top-level entry

    std::optional<Place> Locate(const EntryView& entry) const;
    void ReadListing(const std::vector<CompiledImage>& images, const std::vector<ListedLine>& lines);
    void FindCallers(const std::vector<CompiledImage>& images);
    void CollectUntagged(const Database& db);
    const std::vector<BlockRef>& CallersOf(const Place& named) const;
    uint64_t StrengthOf(const BlockRef& rule) const { return images_[rule.first].strengths[rule.second]; }
    uint64_t Resolve(const std::vector<BlockRef>& callers, const Place& named, const Probe& probe,
                     bool everyMatch) const;
    // Whether the rule uses the named block from a line under its first one, at the same
    // offset as the first of the rules: then it uses it whenever its first test passes.
    bool UsesRightAway(const BlockRef& rule, const Place& named, int32_t& offset) const;
    bool Continues(const Segment& before, const Segment& part) const;

    std::vector<Image> images_;
    // For every named block: the rules of the regular set that use it, directly or through other
    // named blocks, sorted.
    std::map<BlockRef, std::vector<BlockRef>> callers_;
    std::vector<std::string> untagged_;
};

// A probe that runs libmagic on the item through call (a libmagic identification for the
// cookie it is given); calls counts the identifications.
RuleIndex::Probe LibmagicProbe(const std::function<const char*(void* inner)>& call, size_t& calls);

// Fills the attribution fields of out for one match. tagged: the answer was made with the
// tagged database (without it nothing can be told).
void AttributeMatch(const Segment& match, bool tagged, const RuleIndex* rules, const RuleIndex::Probe& probe,
                    bool everyMatch, MagicMatchEntry& out);

} // namespace lm64
