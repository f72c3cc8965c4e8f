#pragma once
// Which rule printed a match. For every top-level entry of a loaded database: the strength
// libmagic ranks it with (libmagic computes it only for its own listing, which is read back
// once per database) and the source file that holds it, named as the extended listing names
// it. Matches are attributed from the tags of the answer: the entry whose text starts the
// description gives the line, its rule the file and the strength.

#include "Answer.h"
#include "Database.h"
#include "Listing.h"
#include "SourceIndex.h"
#include "lib_magic64.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lm64 {

class RuleIndex {
public:
    struct Rule {
        uint64_t strength = 0; // 0: not known
        const char* file = nullptr;
    };

    // What the index is made of besides the database: libmagic's listing of the compiled files,
    // parsed, and the lines of the source files. Reading them needs only the file names, so it
    // can go on while the database is read and tagged.
    struct Inputs {
        std::vector<ListedLine> listing;
        std::vector<std::unique_ptr<SourceIndex>> sources; // by image; null where not known
    };
    // compiled: the ".mgc" file each image was read from; sources: the folder or file of sources
    // it was compiled from, "" when it was read compiled (its files are not known then).
    static Inputs ReadInputs(const std::vector<std::string>& compiled, const std::vector<std::string>& sources);
    static std::shared_ptr<const RuleIndex> Build(const Database& db, Inputs inputs);

    struct Found {
        Rule rule;
        bool regular; // a rule libmagic ranks, not a named block reached through "use"
    };
    std::optional<Found> Find(const EntryView& entry) const;
    // Whether text starts with the fixed text of a description that carries no tag: such a
    // match may come from the database although no tag says so.
    bool StartsLikeUntagged(std::string_view text) const;

private:
    struct Image {
        const uint8_t* begin = nullptr;
        size_t count = 0;
        size_t regular = 0;
        std::vector<Rule> rules; // by entry index; set for top-level entries
    };
    void ReadListing(const std::vector<CompiledImage>& images, const std::vector<ListedLine>& lines);
    void NameBlocks(const std::vector<CompiledImage>& images);
    void CollectUntagged(const Database& db);

    std::vector<Image> images_;
    std::vector<std::unique_ptr<SourceIndex>> sources_; // by image; holds the file names
    std::vector<std::string> untagged_;
};

// Fills the attribution fields of out for one match. tagged: the answer was made with the
// tagged database (without it nothing can be told).
void AttributeMatch(const Segment& match, bool tagged, const RuleIndex* rules, MagicMatchEntry& out);

} // namespace lm64
