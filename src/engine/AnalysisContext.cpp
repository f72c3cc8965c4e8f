#include "engine/AnalysisContext.h"

#include "engine/RowEvents.h"
#include "engine/SourceNames.h"
#include "engine/SubStream.h"
#include "engine/pe/PeFileImage.h"
#include "engine/pe/PeResourceDirectory.h"
#include "fs/PathUtils.h"
#include "results/ListItemData.h"
#include "support/ExceptionHardware.h"
#include "support/Prompt.h"
#include "support/Text.h"

#include <cstdio>
#include <exception>

namespace {

const char* OrEmpty(const char* text)
{
    return text ? text : "";
}

// Counts the standard kinds and identifies the resources that carry arbitrary data.
class CResourceVisitor : public CPeResourceEvents {
public:
    CResourceVisitor(CAnalysisContext& context, CByteStream& stream) : context_(context), stream_(stream) {}

    bool OnResourceType(CPeResourceDirectory&, const PeResourceId& type) override
    {
        role_ = type.named ? RoleOfResourceType(type.name) : RoleOfResourceType(type.id);
        return role_.kind != ResourceTypeRole::Skipped;
    }
    void OnResource(CPeResourceDirectory&, const PeResource& resource) override
    {
        if (role_.kind == ResourceTypeRole::Counted)
            context_.Tally().Add(role_.category);
        else if (resource.located && resource.size > 0)
            context_.IdentifyResourceData(stream_, resource.offset, resource.size);
    }

private:
    CAnalysisContext& context_;
    CByteStream& stream_;
    ResourceTypeRole role_;
};

} // namespace

std::string ItemName(const std::string& path, const std::string& baseDirectory)
{
    return NameBelowBase(path, baseDirectory);
}

std::string AnalysisFailureText(const std::string& reason)
{
    return "Analysis failed: " + reason;
}

std::string EncodingText(const char* e1, const char* e2, const char* e3)
{
    const std::string a = OrEmpty(e1), b = OrEmpty(e2), c = OrEmpty(e3);
    std::string text = a;
    if (!b.empty() && b != "unknown" && b != a)
        text += "/" + b;
    if (!c.empty() && c != "unknown" && c != a && c != b)
        text += "/" + c;
    return text;
}

CAnalysisContext::CAnalysisContext(const AnalysisOptions& options, CResultList& list, MessageSink messages)
    : options_(options), list_(list), messages_(std::move(messages))
{
    engine_.SetListener(this);
}

bool CAnalysisContext::AnalyzeFile(const std::string& path)
{
    return AnalyzeItem(AnalysisItem::ForPath(path.c_str()));
}

bool CAnalysisContext::AnalyzeFileOrReport(const std::string& path, const std::function<void()>& announce)
{
    try {
        if (announce)
            announce();
        return AnalyzeFile(path);
    } catch (const CExceptionHardware&) {
        throw;
    } catch (const std::exception& exception) {
        AddMessageRow(path, AnalysisFailureText(exception.what()));
    } catch (...) {
        AddMessageRow(path, AnalysisFailureText("unknown exception"));
    }
    return false;
}

template <class Function>
bool CAnalysisContext::Guard(Function&& function)
{
    try {
        return CallGuarded(function);
    } catch (const CExceptionHardware& fault) {
        countingMode_ = false;
        fault.Report();
        return false;
    }
}

// A fault while one item is analysed (in a listener call, or between the guarded PE steps) is
// reported and ends that item only: its rows stay, and the job goes on with the next item the
// same way with one engine or several.
bool CAnalysisContext::AnalyzeItem(const AnalysisItem& item)
{
    bool result = false;
    Guard([&] {
        result = engine_.Identify(item, IdentifyOptionsOf(options_));
        if (options_.includePeResources)
            AnalyzeImageOf(item);
        return true;
    });
    return result;
}

// The images are made outside the guards: a fault skips the destructors of the frames it
// leaves, and the file of a hostile image must still be closed.
void CAnalysisContext::AnalyzeImageOf(const AnalysisItem& item)
{
    if (item.kind == AnalysisItem::KindPath && item.Path()) {
        CPeFileImage image;
        if (Guard([&] { return image.OpenFile(item.Path()); }))
            AnalyzeParsedImage(item, image);
        return;
    }
    if (item.kind != AnalysisItem::KindStream || !item.Stream())
        return;
    // Only streams whose source is a file (kinds 11 and 12) hold an image worth walking.
    CByteStream& stream = *item.Stream();
    const uint32_t source = stream.GetSourceKind();
    if (source != kSourceKindFile && source != kSourceKindFile + 1)
        return;
    CSubStream whole(stream, 0, stream.GetSize());
    CPeImage image(&whole);
    if (Guard([&] { return image.Parse(); }))
        AnalyzeParsedImage(item, image);
}

void CAnalysisContext::AnalyzeParsedImage(const AnalysisItem& item, CPeImage& image)
{
    if (!image.IsNtHeadersKnown())
        return;
    const PeDataDirectory directory = image.GetResourceDirectory();
    if (directory.VirtualAddress != 0 && directory.Size != 0)
        AnalyzeResources(item, image);
}

void CAnalysisContext::AnalyzeResources(const AnalysisItem& item, CPeImage& image)
{
    tally_.Clear();
    CPeResourceDirectory directory;
    CResourceVisitor visitor(*this, *image.GetStream());
    // A fault ends this walk only; what was counted up to it is still reported.
    Guard([&] { return directory.Load(image) && directory.Walk(visitor); });
    ReportResources(item);
}

void CAnalysisContext::IdentifyResourceData(CByteStream& stream, uint64_t offset, uint64_t size)
{
    if (!engine_.HasCookie())
        return;
    CSubStream view(stream, offset, size);
    const AnalysisItem item = AnalysisItem::ForStream(&view);
    // Left set by an exception, the flag would turn the rows of the next items into counts.
    struct CCountingScope {
        bool& flag;
        explicit CCountingScope(bool& f) : flag(f) { flag = true; }
        ~CCountingScope() { flag = false; }
    } counting(countingMode_);
    engine_.Identify(item, IdentifyOptionsOf(options_));
}

void CAnalysisContext::ReportResources(const AnalysisItem& item)
{
    for (const ResourceReportRow& row : tally_.Rows(options_.hiddenResources)) {
        MatchResult match;
        match.item = &item;
        match.description = row.description.c_str();
        match.mimeType = row.mimeType.c_str();
        match.extensions = "";
        match.matchCount = 1;
        AddResultRow(match, row.isMatch, true);
    }
}

void CAnalysisContext::AddResultRow(const MatchResult& match, bool isMatch, bool isPeResource)
{
    const AnalysisItem* item = match.item;
    const bool isPath = item && item->kind == AnalysisItem::KindPath && item->Path();
    std::string path = isPath ? item->Path() : "";
    std::string name = isPath ? ItemName(path, baseDirectory_) : "";
    if (isPeResource)
        name += " PE Resource";
    uint64_t kind = isMatch ? kRowKindMatch : kRowKindNoMatch;
    if (match.multiple) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, " (%u/%u)", match.index + 1, match.matchCount);
        name += suffix;
        kind = kRowKindOneOfSeveral;
    }
    if (isPeResource)
        kind |= kRowKindPeResource;
    PendingRow row;
    row.texts = {std::move(name), OrEmpty(match.description), OrEmpty(match.mimeType), OrEmpty(match.extensions),
                 EncodingText(match.encoding1, match.encoding2, match.encoding3), std::move(path)};
    row.kind = kind;
    row.item = item && item->kind != AnalysisItem::KindPath ? const_cast<AnalysisItem*>(item) : nullptr;
    row.encodings[0] = OrEmpty(match.encoding1);
    row.encodings[1] = OrEmpty(match.encoding2);
    row.encodings[2] = OrEmpty(match.encoding3);
    row.matchIndex = match.index;
    row.matchCount = isMatch ? match.matchCount : 0;
    if (isMatch && !isPeResource)
        row.rule = MatchRule{InternSourceName(match.sourceFile), match.strength, match.sourceLine,
                             static_cast<uint32_t>(match.ruleOrigin)};
    Emit(std::move(row));
}

void CAnalysisContext::Emit(PendingRow row)
{
    if (batch_)
        batch_->push_back(std::move(row));
    else if (rowEvents_)
        rowEvents_->OnRow(row);
    else
        list_.AppendItem(std::move(row.texts), row.kind, row.item, row.rule);
}

void CAnalysisContext::OnError(CMagicEngine&, const std::string& text)
{
    if (!quiet_ && messages_)
        messages_(MessageError, text);
}

void CAnalysisContext::OnWarning(CMagicEngine&, const std::string& text)
{
    if (!quiet_ && messages_)
        messages_(MessageWarning, text);
}

void CAnalysisContext::OnMatch(CMagicEngine&, MatchResult& match)
{
    if (countingMode_)
        tally_.Classify(match.mimeType, match.description);
    else
        AddResultRow(match, true, false);
}

void CAnalysisContext::OnNoMatch(CMagicEngine&, MatchResult& match)
{
    if (countingMode_) {
        tally_.Add(ResourceCategory::Unknown);
        return;
    }
    if (!match.description)
        match.description = "Unknown";
    if (!match.mimeType)
        match.mimeType = "";
    if (!match.extensions)
        match.extensions = "";
    AddResultRow(match, false, false);
}

void CAnalysisContext::OnItemMessage(CMagicEngine&, const AnalysisItem& item, const std::string& text)
{
    if (countingMode_) {
        tally_.Add(ResourceCategory::Unknown);
        return;
    }
    if (item.kind == AnalysisItem::KindPath && item.Path()) {
        AddMessageRow(item.Path(), text);
        return;
    }
    PendingRow row;
    row.texts = {"", text, "", "", "", ""};
    row.kind = kRowKindMessage;
    row.item = const_cast<AnalysisItem*>(&item);
    Emit(std::move(row));
}

void CAnalysisContext::AddMessageRow(const std::string& path, const std::string& text)
{
    PendingRow row;
    row.texts = {ItemName(path, baseDirectory_), text, "", "", "", path};
    row.kind = kRowKindMessage;
    Emit(std::move(row));
}

void CAnalysisContext::AddPathMessage(const std::string& path, const std::string& text)
{
    PendingRow row;
    row.texts = {ItemName(path, baseDirectory_), text, "", "", "", path};
    row.kind = kRowKindMessage;
    Emit(std::move(row));
}

void CAnalysisContext::OnDatabaseEntry(CMagicEngine&, DatabaseEntry& entry)
{
    // The source text holds at most 255 characters, cut between characters.
    std::string source = " l." + std::to_string(entry.sourceLine);
    source = entry.sourceFile ? entry.sourceFile + source : source.substr(1);
    ListRowTexts texts{std::to_string(entry.strength), OrEmpty(entry.description), OrEmpty(entry.mimeType),
                       OrEmpty(entry.extensions), OrEmpty(entry.kindText),
                       std::string(text::CutToCharacters(source, 255))};
    list_.InsertItem(std::move(texts), 0, kRowKindDatabaseEntry, nullptr);
}
