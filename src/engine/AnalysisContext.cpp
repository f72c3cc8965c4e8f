#include "engine/AnalysisContext.h"

#include "engine/DesktopMimeDatabase.h"
#include "engine/ExtensionMismatch.h"
#include "engine/FileStream.h"
#include "engine/RowEvents.h"
#include "engine/SourceNames.h"
#include "engine/SubStream.h"
#include "engine/archive/ArchiveTypes.h"
#include "engine/pe/PeFileImage.h"
#include "engine/pe/PeResourceDirectory.h"
#include "fs/PathUtils.h"
#include "results/ListItemData.h"
#include "support/ExceptionHardware.h"
#include "support/Prompt.h"
#include "support/Text.h"

#include <algorithm>
#include <cstdio>
#include <exception>

namespace {

const char* OrEmpty(const char* text)
{
    return text ? text : "";
}

// A resource whose content is an archive, entered after the image's summary rows.
struct ResourceArchive {
    uint64_t offset;
    uint64_t size;
    std::string label;
};

std::string ResourceKey(const PeResourceId& id)
{
    return id.named ? id.name : std::to_string(id.id);
}

// Counts the standard kinds and identifies the resources that carry arbitrary data.
class CResourceVisitor : public CPeResourceEvents {
public:
    CResourceVisitor(CAnalysisContext& context, CByteStream& stream) : context_(context), stream_(stream) { }

    std::vector<ResourceArchive> archives;

    bool OnResourceType(CPeResourceDirectory&, const PeResourceId& type) override
    {
        role_ = type.named ? RoleOfResourceType(type.name) : RoleOfResourceType(type.id);
        return role_.kind != ResourceTypeRole::Skipped;
    }
    void OnResource(CPeResourceDirectory&, const PeResource& resource) override
    {
        if (role_.kind == ResourceTypeRole::Counted)
            context_.Tally().Add(role_.category);
        else if (resource.located && resource.size > 0 &&
                 context_.IdentifyResourceData(stream_, resource.offset, resource.size))
            archives.push_back({resource.offset, resource.size,
                                "resource " + ResourceKey(resource.type) + "/" + ResourceKey(resource.name) + "/" +
                                    ResourceKey(resource.language)});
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

std::string LastNameComponent(const std::string& name)
{
    const size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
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
        recorded_ = nullptr;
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
    const bool isPath = item.kind == AnalysisItem::KindPath && item.Path();
    const bool isHeldStream = item.kind == AnalysisItem::KindStream && item.Stream() &&
                              item.Stream()->GetDescriptor() >= 0;
    filePath_ = isPath ? item.Path() : isHeldStream ? "-" : "";
    itemName_ = isPath ? ItemName(filePath_, baseDirectory_) : filePath_;
    walk_.reset();
    // The content is read on through the file the identification read, never by its name
    // again; held outside the guard, so that a fault still closes it.
    const bool readsOn = isPath && (options_.checkWholeText || options_.lookInsideArchives);
    IdentifiedFile identified;
    Guard([&] {
        verdict_ = {};
        mismatch_ = false;
        result = engine_.Identify(item,
                                  IdentifyOptionsOf(options_) | (readsOn ? IdentifyOptions{KeepIdentifiedFile} : 0));
        // Taken before the resources' identifications make the engine forget it.
        if (readsOn)
            identified = engine_.TakeIdentifiedFile();
        // The resources' identifications change the verdict; the file's own comes after them.
        const ContentVerdict verdict = verdict_;
        if (options_.includePeResources)
            AnalyzeImageOf(item);
        verdict_ = verdict;
        if (isPath)
            AnalyzeContentOf(item, identified);
        else if (isHeldStream)
            AnalyzeStreamContent(item);
        return true;
    });
    walk_.reset();
    return result;
}

// What the file holds beyond its identification: the whole-text check of a text, and the
// members of an archive, both read from the file that was identified.
void CAnalysisContext::AnalyzeContentOf(const AnalysisItem& item, const IdentifiedFile& identified)
{
    const std::string name = ItemName(item.Path(), baseDirectory_);
    if (options_.checkWholeText && verdict_.text)
        AddTextCheckRow(name, CheckTextFile(identified.descriptor.Get(), identified.size, *verdict_.text, cancel_), 0);
    if (!options_.lookInsideArchives || !verdict_.isArchive)
        return;
    // Made outside the walk's guard; it only reads through the descriptor, which its owner closes.
    CFileStream file(identified.descriptor);
    if (!file.Open()) {
        OnNote(name, "Archive cannot be read on: the file that was identified is not at hand to read", true);
        return;
    }
    EnterArchive(file, name);
}

void CAnalysisContext::AnalyzeStreamContent(const AnalysisItem& item)
{
    CByteStream& stream = *item.Stream();
    if (options_.checkWholeText && verdict_.text)
        AddTextCheckRow(itemName_, CheckTextFile(stream.GetDescriptor(), stream.GetSize(), *verdict_.text, cancel_), 0,
                        &item);
    if (options_.lookInsideArchives && verdict_.isArchive)
        EnterArchive(stream, itemName_);
}

CArchiveWalk& CAnalysisContext::ArchiveWalk()
{
    if (!walk_)
        walk_ = std::make_unique<CArchiveWalk>(*this, options_.archiveLimits, options_.checkWholeText, cancel_);
    return *walk_;
}

void CAnalysisContext::EnterArchive(CByteStream& stream, const std::string& name)
{
    CArchiveWalk& walk = ArchiveWalk();
    const size_t holds = held_.size();
    Guard([&] {
        walk.Walk(stream, name);
        return true;
    });
    ReleaseHeldTo(holds);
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
    // A large payload's buffer is not kept for the next image: every engine would hold one.
    if (payload_.capacity() > CResourceMemo::kLargestPayload)
        std::vector<uint8_t>().swap(payload_);
    ReportResources(item);
    if (!options_.lookInsideArchives || visitor.archives.empty())
        return;
    const bool isMember = member_ && &item == member_->item;
    const std::string file = item.kind == AnalysisItem::KindPath && item.Path() ? ItemName(item.Path(), baseDirectory_)
                             : isMember                                         ? member_->name
                                                                                : itemName_;
    for (const ResourceArchive& archive : visitor.archives) {
        CSubStream view(*image.GetStream(), archive.offset, archive.size);
        if (view.Open())
            EnterArchive(view, file + " > " + archive.label);
    }
}

// Left set by an exception, the flag would turn the rows of the next items into counts, and the
// record would point at a payload long gone.
class CAnalysisContext::CCountingScope {
public:
    CCountingScope(CAnalysisContext& context, std::vector<PayloadEvent>* recorded) : context_(context)
    {
        context_.countingMode_ = true;
        context_.recorded_ = recorded;
    }
    ~CCountingScope()
    {
        context_.countingMode_ = false;
        context_.recorded_ = nullptr;
    }
    CCountingScope(const CCountingScope&) = delete;
    CCountingScope& operator=(const CCountingScope&) = delete;

private:
    CAnalysisContext& context_;
};

// The library looks at no more of an item than its byte limit: those bytes are read once here,
// compared with the payloads of the job met before, and handed to the library as they stand,
// which is what it would have read from the resource's stream.
// The verdict on the content comes with the counts: an archive among the resources is entered.
bool CAnalysisContext::IdentifyResourceData(CByteStream& stream, uint64_t offset, uint64_t size)
{
    if (!engine_.HasCookie())
        return false;
    CSubStream view(stream, offset, size);
    const IdentifyOptions options = IdentifyOptionsOf(options_);
    verdict_ = {};
    const std::optional<uint64_t> limit = engine_.ByteLimit();
    if (!limit) {
        CCountingScope counting(*this, nullptr);
        engine_.Identify(AnalysisItem::ForStream(&view), options);
        return verdict_.isArchive;
    }
    if (!ReadPayload(view, std::min(size, *limit))) {
        // What the engine tells of a stream the library cannot open or read: a message.
        Replay({PayloadEvent{}});
        return verdict_.isArchive;
    }
    const std::string_view payload(reinterpret_cast<const char*>(payload_.data()), payload_.size());
    std::vector<PayloadEvent> events;
    if (memo_ && memo_->Find(payload, options, events)) {
        Replay(events);
        return verdict_.isArchive;
    }
    bool identified = false;
    {
        CCountingScope counting(*this, &events);
        identified = engine_.Identify(AnalysisItem::ForBuffer(payload_.data(), static_cast<int64_t>(payload_.size())),
                                      options);
    }
    // A payload that gave no answer (a fault inside the library among them) is tried again
    // wherever it is met, as it was before it was first met.
    if (identified && memo_)
        memo_->Remember(payload, options, std::move(events));
    return verdict_.isArchive;
}

// As the library reads a stream: up to count bytes, to its end; a read that fails with nothing
// read fails the whole.
bool CAnalysisContext::ReadPayload(CByteStream& view, uint64_t count)
{
    const bool opened = !view.IsOpen();
    if (opened && !view.Open())
        return false;
    payload_.resize(static_cast<size_t>(count));
    uint64_t got = 0;
    bool readable = true;
    while (got < count) {
        uint64_t n = 0;
        const bool read = view.Read(got, count - got, payload_.data() + got, n);
        if (n == 0) {
            readable = read;
            break;
        }
        got += std::min(n, count - got);
    }
    payload_.resize(static_cast<size_t>(got));
    if (opened)
        view.Close();
    return readable;
}

void CAnalysisContext::Record(PayloadEvent event)
{
    if (recorded_)
        recorded_->push_back(std::move(event));
}

// Through the listener's own operations, so that the counts (and whatever else the counting
// reads of a call) come out as they did the first time.
void CAnalysisContext::Replay(const std::vector<PayloadEvent>& events)
{
    CCountingScope counting(*this, nullptr);
    const AnalysisItem none;
    for (const PayloadEvent& event : events) {
        MatchResult match;
        match.mimeType = event.mimeType.c_str();
        match.description = event.description.c_str();
        match.encoding1 = event.encoding1.c_str();
        match.index = event.index;
        if (event.kind == PayloadEvent::Match)
            OnMatch(engine_, match);
        else if (event.kind == PayloadEvent::NoMatch)
            OnNoMatch(engine_, match);
        else
            OnItemMessage(engine_, none, {});
    }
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
    AddRow(match, isMatch, isPeResource, 0);
}

void CAnalysisContext::AddRow(const MatchResult& match, bool isMatch, bool isPeResource, uint64_t flags)
{
    const AnalysisItem* item = match.item;
    const bool isPath = item && item->kind == AnalysisItem::KindPath && item->Path();
    const bool isMember = member_ && item == member_->item;
    std::string path = isPath ? item->Path() : isMember ? filePath_ : "";
    std::string name = isPath ? ItemName(path, baseDirectory_) : isMember ? member_->name : "";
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
    if (isMember)
        kind |= kRowKindArchiveMember;
    kind |= flags;
    PendingRow row;
    row.texts = {std::move(name),
                 OrEmpty(match.description),
                 OrEmpty(match.mimeType),
                 OrEmpty(match.extensions),
                 EncodingText(match.encoding1, match.encoding2, match.encoding3),
                 std::move(path)};
    row.kind = kind;
    // A member's item lives only while it is identified; its row is found again through its file.
    row.item = item && item->kind != AnalysisItem::KindPath && !isMember ? const_cast<AnalysisItem*>(item) : nullptr;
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

// The best match speaks for the content: it decides the mismatch mark of every row of the
// item, so that the mark does not depend on whether every match is listed.
void CAnalysisContext::NoteVerdict(const MatchResult& match, bool matched)
{
    verdict_ = {};
    mismatch_ = false;
    // The text test's character set speaks where the MIME encoding does not: libmagic calls a
    // text with NUL bytes "binary" while it describes it as a text.
    verdict_.text = TextEncodingOf(OrEmpty(match.encoding1));
    if (!verdict_.text)
        verdict_.text = TextEncodingOfCharacterSet(OrEmpty(match.encoding2));
    if (!matched)
        return;
    verdict_.mimeType = match.mimeType ? match.mimeType : "";
    const CDesktopMimeDatabase& desktop = CDesktopMimeDatabase::System();
    verdict_.isArchive = IsArchiveType(verdict_.mimeType, desktop);
    const AnalysisItem* item = match.item;
    std::string fileName;
    if (member_ && item == member_->item)
        fileName = member_->fileName;
    else if (item && item->kind == AnalysisItem::KindPath && item->Path())
        fileName = LastNameComponent(item->Path());
    // Every match of an item carries the MIME type of its own entry, and a text's entry often has
    // none: libmagic's answer for it is then text/plain, as it is when only the best is asked for.
    const std::string contentType = verdict_.mimeType.empty() && verdict_.text ? "text/plain" : verdict_.mimeType;
    if (!countingMode_ && !fileName.empty())
        mismatch_ = IsExtensionMismatch({fileName, contentType, match.extensions ? match.extensions : ""}, desktop);
}

void CAnalysisContext::OnMatch(CMagicEngine&, MatchResult& match)
{
    if (match.index == 0)
        NoteVerdict(match, true);
    if (!countingMode_) {
        AddRow(match, true, false, mismatch_ ? kRowKindMismatch : 0);
        return;
    }
    Record({PayloadEvent::Match, match.index, OrEmpty(match.mimeType), OrEmpty(match.description),
            OrEmpty(match.encoding1)});
    tally_.Classify(match.mimeType, match.description);
}

void CAnalysisContext::OnNoMatch(CMagicEngine&, MatchResult& match)
{
    NoteVerdict(match, false);
    if (countingMode_) {
        Record({PayloadEvent::NoMatch, match.index, {}, {}, OrEmpty(match.encoding1)});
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
        Record({});
        tally_.Add(ResourceCategory::Unknown);
        return;
    }
    verdict_ = {};
    if (item.kind == AnalysisItem::KindPath && item.Path()) {
        AddMessageRow(item.Path(), text);
        return;
    }
    if (member_ && &item == member_->item) {
        OnNote(member_->name, text, true);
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
    ListRowTexts texts{std::to_string(entry.strength), OrEmpty(entry.description),
                       OrEmpty(entry.mimeType),        OrEmpty(entry.extensions),
                       OrEmpty(entry.kindText),        std::string(text::CutToCharacters(source, 255))};
    list_.InsertItem(std::move(texts), 0, kRowKindDatabaseEntry, nullptr);
}

// A member is analysed like a file: its identification, then, with the PE resources switch, the
// resources of an image among the members (and the archives among those resources).
MemberContent CAnalysisContext::OnMember(const std::string& name, const std::string& memberPath, CByteStream& content)
{
    return IdentifyMember(name, memberPath, content, options_.includePeResources);
}

MemberContent CAnalysisContext::PeekMember(const std::string& name, const std::string& memberPath, CByteStream& head)
{
    std::vector<PendingRow> dropped;
    std::vector<PendingRow>* const outer = batch_;
    batch_ = &dropped;
    const MemberContent content = IdentifyMember(name, memberPath, head, false);
    batch_ = outer;
    return content;
}

MemberContent CAnalysisContext::IdentifyMember(const std::string& name, const std::string& memberPath,
                                               CByteStream& content, bool withImage)
{
    const AnalysisItem item = AnalysisItem::ForStream(&content);
    MemberScope scope{&item, name, LastNameComponent(memberPath)};
    // Left set by an exception, the scope would name the rows of the next items; a member of an
    // archive inside this member's resources has a scope of its own for its time.
    struct CMemberScope {
        MemberScope*& current;
        MemberScope* outer;
        CMemberScope(MemberScope*& c, MemberScope& scope) : current(c), outer(c) { current = &scope; }
        ~CMemberScope() { current = outer; }
    } inScope(member_, scope);
    verdict_ = {};
    mismatch_ = false;
    engine_.Identify(item, IdentifyOptionsOf(options_));
    const ContentVerdict verdict = verdict_;
    if (withImage)
        AnalyzeImageOf(item);
    verdict_ = verdict;
    return {verdict_.isArchive, verdict_.text};
}

void CAnalysisContext::HoldRows()
{
    held_.push_back({batch_, std::make_unique<std::vector<PendingRow>>()});
    batch_ = held_.back().rows.get();
}

void CAnalysisContext::ReleaseRows(const std::function<void()>& before)
{
    HeldRows hold = std::move(held_.back());
    held_.pop_back();
    batch_ = hold.outer;
    before();
    for (PendingRow& row : *hold.rows)
        Emit(std::move(row));
}

void CAnalysisContext::ReleaseHeldTo(size_t depth)
{
    while (held_.size() > depth)
        ReleaseRows([] {});
}

void CAnalysisContext::OnEntry(const std::string& name, const std::string& description, const std::string& mimeType)
{
    PendingRow row;
    row.texts = {name, description, mimeType, "", "binary", filePath_};
    row.kind = kRowKindMatch | kRowKindArchiveMember;
    row.encodings[0] = "binary";
    row.matchCount = 1;
    row.rule = MatchRule{nullptr, 0, 0, static_cast<uint32_t>(RuleOrigin::BuiltIn)};
    Emit(std::move(row));
}

void CAnalysisContext::OnNote(const std::string& name, const std::string& text, bool isMessage)
{
    PendingRow row;
    row.texts = {name, text, "", "", "", filePath_};
    row.kind = (isMessage ? kRowKindMessage : kRowKindNoMatch) | (name == itemName_ ? 0 : kRowKindArchiveMember);
    Emit(std::move(row));
}

void CAnalysisContext::OnTextChecked(const std::string& name, const TextCheckResult& result)
{
    AddTextCheckRow(name, result, kRowKindArchiveMember);
}

// A clean text gives a match row; one with invalid bytes or NULs, or read only in part, a
// message row, which the list shows in the colour of a problem.
void CAnalysisContext::AddTextCheckRow(const std::string& name, const TextCheckResult& result, uint64_t flags,
                                       const AnalysisItem* item)
{
    PendingRow row;
    row.item = const_cast<AnalysisItem*>(item);
    row.texts = {name + " Text Check",
                 DescribeTextCheck(result),
                 verdict_.mimeType,
                 "",
                 TextEncodingName(result.encoding),
                 filePath_};
    row.kind = (result.Clean() ? kRowKindMatch : kRowKindMessage) | kRowKindTextCheck | flags;
    Emit(std::move(row));
}
