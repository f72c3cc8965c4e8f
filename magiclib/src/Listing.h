#pragma once
// What the extended listing is made of: libmagic's own listing (its strengths are computed
// only there), read back, and the top-level entries of the compiled images in the same order.

#include "CompiledImage.h"

#include <string>
#include <string_view>
#include <vector>

namespace lm64 {

struct ListedLine {
    unsigned kind = 0; // 0 binary, 1 text
    uint64_t strength = 0;
    unsigned line = 0;
    std::string description, mime;
};

// One top-level entry as the listing shows it, with what the compiled image adds.
struct Listed {
    EntryView top;
    std::string_view description, mime, extensions;
    size_t entryLines = 0;
    size_t image = 0;
    size_t index = 0; // of the top-level entry in its image
};

// libmagic's listing of the compiled files in paths (":"-separated), as printed.
std::string CaptureListing(const std::string& paths);
std::vector<ListedLine> ParseListing(const std::string& text);
std::vector<Listed> ListOrder(const std::vector<CompiledImage>& images);
// Whether the two name the same entries in the same order.
bool Aligned(const std::vector<Listed>& entries, const std::vector<ListedLine>& lines);

} // namespace lm64
