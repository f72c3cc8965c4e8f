/*
 * Turns an engine row into the CliRow that the output code prints. MakeCliRow copies the row's
 * texts, strips the list's suffixes from the name and only then builds an archive member's path
 * from that shortened name, so its steps depend on their order. SplitExtensions works apart from
 * it, on the slash-separated extension text.
 */
#include "cli/CliRow.h"

#include "engine/AnalysisContext.h"

namespace {

void RemoveSuffix(std::string& text, const std::string& suffix)
{
    // The size test comes first: for a shorter text the unsigned subtraction would wrap and
    // compare would throw.
    if (text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0)
        text.resize(text.size() - suffix.size());
}

const char* KindWord(uint64_t kind)
{
    // The flags are tested before the base kind, so a PE resource row is "pe-resource" whatever
    // its base kind; one of several matches ends in the default, "match".
    if (IsPeResourceRow(kind))
        return "pe-resource";
    if (kind & kRowKindTextCheck)
        return "text-check";
    switch (BaseRowKind(kind)) {
    case kRowKindNoMatch: return "no-match";
    case kRowKindMessage: return "message";
    default: return "match";
    }
}

// A member's Name is its file's Name (the end of the file's path), " > " and the members
// within: the path of the member is the file's path with that chain after it.
std::string MemberPath(const std::string& filePath, const std::string& name)
{
    // With file path "/d/a > b.zip" and name "a > b.zip > x", the separator at 1 is rejected, as
    // the path does not end in "a"; the one at 9 fits and gives "/d/a > b.zip > x".
    for (size_t at = name.find(" > "); at != std::string::npos; at = name.find(" > ", at + 3)) {
        if (at <= filePath.size() && filePath.compare(filePath.size() - at, at, name, 0, at) == 0)
            return filePath + name.substr(at);
    }
    return filePath + " > " + name;
}

} // namespace

CliRow MakeCliRow(const PendingRow& row, const void* stdinItem)
{
    CliRow out;
    out.kind = KindWord(row.kind);
    out.isMessage = BaseRowKind(row.kind) == kRowKindMessage;
    out.isPeResource = IsPeResourceRow(row.kind);
    out.fromStdin = stdinItem && row.item == stdinItem;
    out.path = out.fromStdin ? "-" : row.texts[kColumnPath];
    out.name = out.fromStdin ? "-" : row.texts[kColumnName];
    // matchIndex counts from 0, so index 1 of 3 removes " (2/3)". It goes first because
    // RemoveSuffix sees only the end of the name.
    if (!out.fromStdin && BaseRowKind(row.kind) == kRowKindOneOfSeveral)
        RemoveSuffix(out.name, " (" + std::to_string(row.matchIndex + 1) + "/" + std::to_string(row.matchCount) + ")");
    if (!out.fromStdin && out.isPeResource)
        RemoveSuffix(out.name, " PE Resource");
    out.isTextCheck = (row.kind & kRowKindTextCheck) != 0;
    if (!out.fromStdin && out.isTextCheck)
        RemoveSuffix(out.name, " Text Check");
    out.mismatch = IsMismatchRow(row.kind);
    if (!out.fromStdin && (row.kind & kRowKindArchiveMember)) {
        // The holder's path is kept before path is overwritten with the member's.
        out.archive = out.path;
        out.path = MemberPath(out.archive, out.name);
    }
    out.description = row.texts[kColumnDescription];
    out.mime = row.texts[kColumnMimeType];
    out.extensions = row.texts[kColumnExtension];
    out.mimeEncoding = row.encodings[0];
    out.charset = row.encodings[1];
    out.lineEndings = row.encodings[2];
    out.matches = row.matchCount;
    out.match = row.matchCount ? row.matchIndex + 1 : 0;
    const uint64_t base = BaseRowKind(row.kind);
    out.hasRule = !out.isPeResource && (base == kRowKindMatch || base == kRowKindOneOfSeveral);
    out.rule = row.rule;
    return out;
}

std::vector<std::string> SplitExtensions(const std::string& extensions)
{
    std::vector<std::string> parts;
    // Empty parts are dropped: "jpeg//jpg" gives two entries, an empty text none.
    for (size_t at = 0; at < extensions.size();) {
        size_t end = extensions.find('/', at);
        if (end == std::string::npos)
            end = extensions.size();
        if (end > at)
            parts.push_back(extensions.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}
