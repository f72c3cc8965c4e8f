/*
 * Lists the top-level entries of one or more magic databases through a callback, joining two views
 * of the same data. ListDatabase reads the compiled images, then has libmagic print the same files
 * and parses that text for the strengths. ListOrder walks the images in the order of the printout
 * to add extensions and places in the image. The two lists are matched purely by position, so they
 * are joined only once Aligned has accepted them.
 */
#include "Listing.h"
#include "Cookie.h"
#include "Diagnostics.h"
#include "RealMagic.h"
#include "SourceIndex.h"
#include "Sources.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace lm64 {

// libmagic prints its listing on standard output; it is caught in a temporary file.
std::string CaptureListing(const std::string& paths)
{
    // Also against a compile of the joined sources, which discards standard output meanwhile
    // on a thread of its own.
    std::lock_guard<std::mutex> guard(StandardStreamsLock());
    const RealMagic& m = *Real();
    void* cookie = m.open(0);
    FILE* sink = std::tmpfile();
    std::string text;
    if (cookie && sink) {
        // Text already buffered for the real standard output must leave now, or it would end up in
        // the sink and be parsed as part of the listing.
        std::fflush(stdout);
        const int saved = dup(STDOUT_FILENO);
        if (dup2(fileno(sink), STDOUT_FILENO) >= 0) {
            m.list(cookie, paths.c_str());
            // Flushed while the descriptor still points at the sink; later, the rest of the
            // listing would go to the real standard output.
            std::fflush(stdout);
        }
        if (saved >= 0) {
            dup2(saved, STDOUT_FILENO);
            close(saved);
        }
        // The duplicated descriptor shares its offset with the sink, which therefore stands at the
        // end of what was printed.
        std::rewind(sink);
        char chunk[65536];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, sink)) > 0;)
            text.append(chunk, n);
    }
    if (sink)
        std::fclose(sink);
    if (cookie)
        m.close(cookie);
    return text;
}

// "Strength = %3zu@%u: %s [%s]" under a "Binary patterns:" or "Text patterns:" heading. The
// lines are read in place: a database lists tens of thousands.
std::vector<ListedLine> ParseListing(const std::string& text)
{
    std::vector<ListedLine> lines;
    unsigned kind = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string_view line(text.data() + start, end - start);
        line = line.substr(0, line.find('\0')); // as a C string would end
        const char* first = text.c_str() + start;
        // Moved on before the checks below, so that a line skipped by continue is still passed.
        start = end + 1;
        if (line == "Binary patterns:" || line == "Text patterns:") {
            kind = line[0] == 'T';
            continue;
        }
        ListedLine l;
        l.kind = kind;
        char* after = nullptr;
        if (line.substr(0, 11) != "Strength = ")
            continue;
        l.strength = std::strtoull(first + 11, &after, 10);
        // strtoull does not know where the view ends and skips white space, newlines included, so
        // it can run into the next line; a stop at or past this line's end is rejected.
        if (!after || after >= first + line.size() || *after != '@')
            continue;
        l.line = static_cast<unsigned>(std::strtoul(after + 1, &after, 10));
        if (!after || after + 2 > first + line.size() || std::strncmp(after, ": ", 2) != 0)
            continue;
        std::string_view rest = line.substr(static_cast<size_t>(after + 2 - first));
        const size_t bracket = rest.rfind(" [");
        if (bracket != std::string_view::npos && rest.back() == ']') {
            // For "PNG image [image/png]" bracket is 9 and the size 21, so 9 characters are taken
            // from position 11. An empty "[]" gives length 0.
            l.mime = rest.substr(bracket + 2, rest.size() - bracket - 3);
            rest = rest.substr(0, bracket);
        }
        l.description = rest;
        lines.push_back(std::move(l));
    }
    return lines;
}

namespace {

// A top-level line may leave a field empty that one of its continuation lines fills; the first
// value in [top, end) stands for the whole entry.
std::string_view FirstNonEmpty(const CompiledImage& image, size_t top, size_t end,
                               std::string_view (EntryView::*field)() const)
{
    for (size_t i = top; i < end; ++i)
        if (auto v = (image.Entry(i).*field)(); !v.empty())
            return v;
    return {};
}

} // namespace

// The entries in the order libmagic lists them: per set, binary then text patterns, per image.
std::vector<Listed> ListOrder(const std::vector<CompiledImage>& images)
{
    std::vector<Listed> out;
    for (int set = 0; set < 2; ++set)
        for (uint8_t mode : {kBinaryTest, kTextTest})
            for (size_t k = 0; k < images.size(); ++k) {
                const CompiledImage& image = images[k];
                // Both sets lie in one array, the second right after the first: with sizes 100 and
                // 20, set 1 covers 100 to 119.
                const size_t first = set == 0 ? 0 : image.SetSize(0);
                const size_t last = first + image.SetSize(set);
                for (size_t i = first; i < last;) {
                    size_t end = i + 1;
                    // Continuation levels 0, 1, 2, 0 starting at i = 0 give end = 3: one entry of
                    // three lines, with the next one starting at 3.
                    while (end < last && image.Entry(end).ContinuationLevel() != 0)
                        ++end;
                    EntryView top = image.Entry(i);
                    // An entry whose flag has both mode bits is listed twice, once in each pass.
                    if ((top.Flag() & mode) == mode)
                        out.push_back(Listed{top, FirstNonEmpty(image, i, end, &EntryView::Description),
                                             FirstNonEmpty(image, i, end, &EntryView::MimeType),
                                             FirstNonEmpty(image, i, end, &EntryView::Extensions), end - i, k, i});
                    i = end;
                }
            }
    return out;
}

// Compares line numbers and descriptions only, not MIME types or kinds. The size check also keeps
// lines[i] in range.
bool Aligned(const std::vector<Listed>& entries, const std::vector<ListedLine>& lines)
{
    if (entries.size() != lines.size())
        return false;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].top.Line() != lines[i].line || entries[i].description != lines[i].description)
            return false;
    return true;
}

namespace {

// The entry borrows the strings' memory, which callers pass as temporaries or locals, so a
// callback must copy what it wants to keep. A null file means that no source name is known.
void Deliver(const MagicListCallback& cb, uint64_t strength, const std::string& desc, const std::string& mime,
             const std::string& ext, unsigned kind, unsigned line, const char* file)
{
    MagicListEntry e{};
    e.strength = strength;
    e.description = desc.c_str();
    e.mime_type = mime.c_str();
    e.extensions = ext.c_str();
    e.kind = kind;
    e.line = line;
    e.source_file = file;
    cb.entry(cb.context, &e);
}

} // namespace

int ListDatabase(Cookie& c, const char* path, const MagicListCallback& cb)
{
    c.Reset();
    const RealMagic& m = *Real();
    const char* list = path ? path : m.getpath(nullptr, 0);
    // Lives until the function returns, because libmagic opens the resolved files again in
    // CaptureListing.
    TemporaryFolder scratch;
    std::vector<CompiledImage> images;
    std::vector<std::unique_ptr<SourceIndex>> sources;
    std::string paths;
    for (const std::string& element : SplitDatabaseList(list ? list : "")) {
        auto resolved = ResolveElement(element, scratch, c.error);
        auto image = resolved ? ReadCompiledImage(resolved->compiled, c.error) : std::nullopt;
        if (!image) {
            if (c.error.empty())
                c.error = "cannot read magic database " + element;
            return -1;
        }
        // Each image gets a slot, null where there are no sources or they do not attach, so that
        // e.image indexes both vectors.
        sources.push_back(resolved->sourcesRoot.empty() ? nullptr
                                                        : std::make_unique<SourceIndex>(resolved->sourcesRoot));
        if (sources.back() && !sources.back()->Attach(*image))
            sources.back().reset();
        images.push_back(std::move(*image));
        paths += (paths.empty() ? "" : ":") + resolved->compiled;
    }
    if (images.empty()) {
        c.error = "no magic database to list";
        return -1;
    }
    size_t count = 0;
    for (const CompiledImage& image : images)
        count += image.Count();
    // Two empty lists would count as aligned, and the call would succeed without a single
    // callback.
    if (count == 0) {
        c.error = std::string("magic database `") + list + "' holds no magic entry";
        return -1;
    }
    const std::vector<ListedLine> lines = ParseListing(CaptureListing(paths));
    const std::vector<Listed> entries = ListOrder(images);
    if (!Aligned(entries, lines)) {
        // Should libmagic ever list differently, its own lines still go out, without the
        // extensions and file names that only the image can add.
        for (const ListedLine& l : lines)
            Deliver(cb, l.strength, l.description, l.mime, "", l.kind, l.line, nullptr);
        return 0;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        const Listed& e = entries[i];
        const SourceIndex* index = sources[e.image].get();
        Deliver(cb, lines[i].strength, std::string(e.description), std::string(e.mime), std::string(e.extensions),
                lines[i].kind, lines[i].line, index ? index->FileOf(e.index) : nullptr);
    }
    return 0;
}

} // namespace lm64
