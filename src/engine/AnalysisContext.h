#pragma once
// One engine at work for the analysis: the engine's listener, the resource tally of the image
// being analysed and the rows of the item in hand. A job with several engines has one context
// per engine; the host puts the rows of every item into the list in the order of the items.
// A context reads the options of its host, fills its list and hands the engine's errors and
// warnings to a message sink; it knows nothing else of who owns it.

#include "engine/AnalysisOptions.h"
#include "engine/EngineTypes.h"
#include "engine/MagicEngine.h"
#include "engine/ResourceMemo.h"
#include "engine/ResourceTally.h"
#include "engine/TextCheck.h"
#include "engine/archive/ArchiveWalk.h"
#include "results/ResultList.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CByteStream;
class CPeImage;
class CCancelFlag;
class CRowEvents;

struct PendingRow {
    ListRowTexts texts;
    uint64_t kind = 0;
    void* item = nullptr;
    MatchRule rule;
    // What the texts fold together, for readers that want the parts: the library's MIME
    // encoding, character set and line terminators, and the match's place among the item's
    // matches (count 0 for a row that is no match).
    std::string encodings[3];
    uint32_t matchIndex = 0;
    uint32_t matchCount = 0;
};

// What the best match of the latest identification says of the content.
struct ContentVerdict {
    std::string mimeType;
    std::optional<TextEncoding> text; // the content is text in this encoding
    bool isArchive = false;
};

class CAnalysisContext : public CMagicEngineListener, public CArchiveWalkEvents {
public:
    // A MessageKind of support/Prompt.h and the text.
    using MessageSink = std::function<void(uint32_t kind, const std::string& text)>;

    // The options and the list are not owned and must outlive the context.
    CAnalysisContext(const AnalysisOptions& options, CResultList& list, MessageSink messages);

    CMagicEngine& Engine() { return engine_; }
    CResourceTally& Tally() { return tally_; }

    // The rows of the current item go to batch when one is set, else straight into the list.
    void SetBatch(std::vector<PendingRow>* batch) { batch_ = batch; }
    // Rows not batched go to events, when set, instead of the list. Not owned.
    void SetRowEvents(CRowEvents* events) { rowEvents_ = events; }
    // A quiet context drops error and warning texts instead of showing them.
    void SetQuiet(bool quiet) { quiet_ = quiet; }
    // The memo of the resource payloads identified during the job, shared by its engines; not
    // owned. Without one, every payload is identified.
    void SetResourceMemo(CResourceMemo* memo) { memo_ = memo; }
    // The job's stop request, which also stops a long archive or text check; not owned.
    void SetCancelFlag(const CCancelFlag* cancel) { cancel_ = cancel; }
    const ContentVerdict& LastVerdict() const { return verdict_; }
    // The prefix cut from the paths of the current item to form their Name column.
    void SetBaseDirectory(std::string base) { baseDirectory_ = std::move(base); }
    const std::string& BaseDirectory() const { return baseDirectory_; }

    bool AnalyzeItem(const AnalysisItem& item);
    bool AnalyzeFile(const std::string& path);
    // AnalyzeFile after announce (which may be empty). An exception while the file is in hand
    // becomes a message row naming it, after the rows it already has, so that no file leaves a
    // job without a row; a processor fault goes on to the caller's guard.
    bool AnalyzeFileOrReport(const std::string& path, const std::function<void()>& announce);
    // A message row of kind 4 for the file at path, also while resources are being counted.
    void AddMessageRow(const std::string& path, const std::string& text);
    void AnalyzeResources(const AnalysisItem& item, CPeImage& image);
    // True when the resource's content is an archive.
    bool IdentifyResourceData(CByteStream& stream, uint64_t offset, uint64_t size);
    void ReportResources(const AnalysisItem& item);
    void AddResultRow(const MatchResult& match, bool isMatch, bool isPeResource);
    // The message row of a path that is not handed to the library.
    void AddPathMessage(const std::string& path, const std::string& text);

    void OnError(CMagicEngine& engine, const std::string& text) override;
    void OnWarning(CMagicEngine& engine, const std::string& text) override;
    void OnMatch(CMagicEngine& engine, MatchResult& match) override;
    void OnNoMatch(CMagicEngine& engine, MatchResult& match) override;
    void OnItemMessage(CMagicEngine& engine, const AnalysisItem& item, const std::string& text) override;
    void OnDatabaseEntry(CMagicEngine& engine, DatabaseEntry& entry) override;

    // The archive walk's requests, for the members of the file in hand.
    MemberContent OnMember(const std::string& name, const std::string& memberPath, CByteStream& content) override;
    MemberContent IdentifyMember(const std::string& name, const std::string& memberPath, CByteStream& content,
                                 bool withImage);
    MemberContent PeekMember(const std::string& name, const std::string& memberPath, CByteStream& head) override;
    void HoldRows() override;
    void ReleaseRows(const std::function<void()>& before) override;
    void OnEntry(const std::string& name, const std::string& description, const std::string& mimeType) override;
    void OnNote(const std::string& name, const std::string& text, bool isMessage) override;
    void OnTextChecked(const std::string& name, const TextCheckResult& result) override;

private:
    // The member being identified: its rows take its name, and the path of its file.
    struct MemberScope {
        const AnalysisItem* item;
        std::string name;
        std::string fileName;
    };
    void NoteVerdict(const MatchResult& match, bool matched);
    void AddRow(const MatchResult& match, bool isMatch, bool isPeResource, uint64_t flags);
    void AnalyzeContentOf(const AnalysisItem& item, const IdentifiedFile& identified);
    // The same for a stream analysed as an item of its own (standard input, held in an in-memory
    // file): its rows are named "-", as the command line names it.
    void AnalyzeStreamContent(const AnalysisItem& item);
    void EnterArchive(CByteStream& stream, const std::string& name);
    CArchiveWalk& ArchiveWalk();
    void AddTextCheckRow(const std::string& name, const TextCheckResult& result, uint64_t flags,
                         const AnalysisItem* item = nullptr);
    void Emit(PendingRow row);
    class CCountingScope;
    // Keeps what the counting read of a listener call, while a payload's identification is recorded.
    void Record(PayloadEvent event);
    // Counts a payload again from the events of its first identification.
    void Replay(const std::vector<PayloadEvent>& events);
    bool ReadPayload(CByteStream& view, uint64_t count);
    void AnalyzeImageOf(const AnalysisItem& item);
    void AnalyzeParsedImage(const AnalysisItem& item, CPeImage& image);
    // Runs a PE step under the crash guard; a fault is reported and fails the step.
    template <class Function>
    bool Guard(Function&& function);

    const AnalysisOptions& options_;
    CResultList& list_;
    MessageSink messages_;
    CMagicEngine engine_;
    CResourceTally tally_;
    bool countingMode_ = false;
    std::vector<PayloadEvent>* recorded_ = nullptr; // while a payload's identification is recorded
    CResourceMemo* memo_ = nullptr;
    std::vector<uint8_t> payload_;
    bool quiet_ = false;
    std::vector<PendingRow>* batch_ = nullptr;
    CRowEvents* rowEvents_ = nullptr;
    std::string baseDirectory_;
    const CCancelFlag* cancel_ = nullptr;
    ContentVerdict verdict_;
    bool mismatch_ = false;
    MemberScope* member_ = nullptr;
    // The file in hand: the Path of its members' rows, its own Name (a note about the file itself
    // is no member's row), and the walk that caps their expansion.
    std::string filePath_;
    std::string itemName_;
    // Rows held back by the archive walk, innermost last, each with the sink it replaced.
    struct HeldRows {
        std::vector<PendingRow>* outer;
        std::unique_ptr<std::vector<PendingRow>> rows;
    };
    std::vector<HeldRows> held_;
    // Adds the rows held since the hold count was depth, as they are, after a fault ended the walk.
    void ReleaseHeldTo(size_t depth);
    std::unique_ptr<CArchiveWalk> walk_;
};

// The last component of a path or of a member's name.
std::string LastNameComponent(const std::string& name);

// The message of a file whose analysis ended in an exception or a fault.
std::string AnalysisFailureText(const std::string& reason);

// The Name and Encoding columns of a row.
std::string ItemName(const std::string& path, const std::string& baseDirectory);
std::string EncodingText(const char* encoding1, const char* encoding2, const char* encoding3);
