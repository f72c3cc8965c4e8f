#include "Answer.h"

#include <algorithm>

namespace lm64 {
namespace {

struct Syntax {
    std::string_view open, close, separator;
};

constexpr Syntax kRaw{"\x01", "\x02", "\n- "};
constexpr Syntax kPrintable{"\\001", "\\002", "\\012- "};

// The text a description prints before its first conversion, which must follow a real tag.
std::string_view LiteralPrefix(std::string_view desc, bool raw)
{
    size_t n = 0;
    // Conversions and "${x?...}" choices print something else than they read.
    while (n < desc.size() && desc[n] != '%' && desc[n] != '$' && desc[n] != '\\') {
        const unsigned char c = static_cast<unsigned char>(desc[n]);
        if (!raw && (c < 0x20 || c > 0x7e))
            break;
        ++n;
    }
    return desc.substr(0, n);
}

// Whether an entry's text starts `printed`, allowing for the text test's rewrite of a final
// " text" or " text executable" of the answer into ", ".
bool Follows(std::string_view printed, std::string_view prefix)
{
    if (printed.substr(0, prefix.size()) == prefix)
        return true;
    for (std::string_view tail : {std::string_view(" text"), std::string_view(" text executable")}) {
        if (prefix.size() >= tail.size() && prefix.substr(prefix.size() - tail.size()) == tail) {
            const std::string_view head = prefix.substr(0, prefix.size() - tail.size());
            if (printed.substr(0, head.size()) == head && printed.substr(head.size(), 2) == ", ")
                return true;
        }
    }
    return false;
}

// Reads a tag at the start of s; returns its length, or 0 when s does not start with one.
// A tag whose entry's text does not follow it is still taken out of the answer, but names no
// entry: the bytes came from the file (printed as a string), not from the database.
size_t ReadTag(std::string_view s, const Syntax& syn, bool raw, const Database& db, const EntryView*& entry)
{
    if (s.substr(0, syn.open.size()) != syn.open)
        return 0;
    size_t pos = syn.open.size();
    uint32_t id = 0;
    size_t digits = 0;
    for (int v; pos < s.size() && digits < kLongIdDigits && (v = TagDigitValue(s[pos])) >= 0; ++pos, ++digits)
        id = id * 62 + static_cast<uint32_t>(v);
    if ((digits != 1 && digits != kLongIdDigits) || s.substr(pos, syn.close.size()) != syn.close)
        return 0;
    pos += syn.close.size();
    entry = db.Lookup(digits == 1, id);
    if (!entry)
        return 0;
    if (!Follows(s.substr(pos), LiteralPrefix(entry->Description(), raw)))
        entry = nullptr;
    return pos;
}

std::string ExpandMimeVariables(std::string_view mime, unsigned mode)
{
    std::string out;
    size_t at = 0;
    for (size_t p; (p = mime.find("${", at)) != std::string_view::npos;) {
        const size_t colon = mime.find(':', p), close = mime.find('}', p);
        if (p + 3 >= mime.size() || mime[p + 2] != 'x' || mime[p + 3] != '?' || colon == std::string_view::npos ||
            close == std::string_view::npos || close < colon)
            return std::string(mime); // libmagic prints such a value unexpanded
        out.append(mime.substr(at, p - at));
        out.append((mode & 0111) ? mime.substr(p + 4, colon - p - 4) : mime.substr(colon + 1, close - colon - 1));
        at = close + 1;
    }
    out.append(mime.substr(at));
    return out;
}

} // namespace

Answer ParseAnswer(std::string_view answer, bool raw, const Database* db)
{
    const Syntax& syn = raw ? kRaw : kPrintable;
    Answer result;
    result.matches.emplace_back();
    for (size_t i = 0; i < answer.size();) {
        const std::string_view rest = answer.substr(i);
        const EntryView* entry = nullptr;
        if (const size_t n = db ? ReadTag(rest, syn, raw, *db, entry) : 0) {
            if (entry) {
                result.matches.back().entries.push_back(entry);
                result.matches.back().positions.push_back(result.matches.back().text.size());
            }
            i += n;
        } else if (rest.substr(0, syn.separator.size()) == syn.separator) {
            result.text.append(syn.separator);
            result.matches.emplace_back();
            i += syn.separator.size();
        } else {
            result.text.push_back(answer[i]);
            result.matches.back().text.push_back(answer[i]);
            ++i;
        }
    }
    return result;
}

// libmagic's ELF reader sets or clears the executable bits it expands "${x?...}" with (a shared
// object that is no PIE counts as not executable), so the printed choice tells the bits.
unsigned EffectiveMode(const Segment& match, unsigned fileMode)
{
    for (size_t i = 0; i < match.entries.size(); ++i) {
        const std::string_view desc = match.entries[i]->Description();
        const size_t var = desc.find("${x?");
        const size_t colon = desc.find(':', var), close = desc.find('}', var);
        if (var == std::string_view::npos || colon == std::string_view::npos || close == std::string_view::npos ||
            close < colon || desc.substr(0, var).find('%') != std::string_view::npos)
            continue;
        const std::string_view yes = desc.substr(var + 4, colon - var - 4),
                               no = desc.substr(colon + 1, close - colon - 1);
        const std::string_view printed =
            std::string_view(match.text).substr(std::min(match.positions[i] + var, match.text.size()));
        const bool saysYes = printed.substr(0, yes.size()) == yes, saysNo = printed.substr(0, no.size()) == no;
        if (saysYes != saysNo)
            return saysYes ? (fileMode | 0111) : (fileMode & ~0111u);
    }
    return fileMode;
}

std::string Annotate(const Segment& match, Annotation which, unsigned fileMode)
{
    fileMode = EffectiveMode(match, fileMode);
    for (const EntryView* e : match.entries) {
        const std::string_view value = which == Annotation::MimeType ? e->MimeType() : e->Extensions();
        if (!value.empty())
            return which == Annotation::MimeType ? ExpandMimeVariables(value, fileMode) : std::string(value);
    }
    return {};
}

} // namespace lm64
