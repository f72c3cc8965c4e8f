#pragma once
// Reading libmagic's answer from the tagged database: the tags are taken out, the answer is
// cut into its matches at libmagic's separator, and each match keeps the entries that printed it.

#include "Database.h"

#include <string>
#include <string_view>
#include <vector>

namespace lm64 {

struct Segment {
    std::string text;
    std::vector<const EntryView*> entries; // in the order they printed
    std::vector<size_t> positions; // where each entry's text starts in `text`
};

struct Answer {
    std::string text; // the answer as libmagic gives it for the untagged database
    std::vector<Segment> matches;
};

// raw: the answer was made with MAGIC_RAW, so control bytes and line feeds are not escaped.
Answer ParseAnswer(std::string_view answer, bool raw, const Database* db);

enum class Annotation { MimeType, Extensions };
// The annotation of the first entry of the match that carries one, "" when none does.
// A MIME type's "${x?a:b}" choice follows libmagic's idea of the executable bits: the file's
// mode, unless a description of the match shows that libmagic's ELF reader changed it.
std::string Annotate(const Segment& match, Annotation which, unsigned fileMode);

} // namespace lm64
