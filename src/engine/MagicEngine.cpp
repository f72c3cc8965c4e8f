#include "engine/MagicEngine.h"

#include "engine/ByteStream.h"
#include "support/ExceptionHardware.h"
#include "support/Text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace {

// The library's fixed text fields hold 128 bytes with their terminator.
constexpr size_t kFieldBytes = 127;

// What an identification's item gets in place of its answer when the library faulted on it.
constexpr const char* kLibraryFaultText = "Fault in the magic library: ";

// Runs one library call under the crash guard. A fault inside it is reported (the crash
// question, report and mail), its message goes to *fault when one is given, and the call yields
// nothing, so that the operation fails and the program goes on.
template <class Function>
auto Guarded(Function&& function, std::string* fault = nullptr) -> std::optional<std::invoke_result_t<Function&>>
{
    try {
        return CallGuarded(function);
    } catch (const CExceptionHardware& exception) {
        CExceptionHardware copy = exception;
        copy.Report();
        if (fault)
            *fault = copy.message;
        return std::nullopt;
    }
}

template <class Function>
bool GuardedVoid(Function&& function)
{
    return Guarded([&function] {
               function();
               return true;
           })
        .has_value();
}

std::optional<std::string> CopyText(const char* text)
{
    if (!text)
        return std::nullopt;
    return std::string(text);
}

std::string CopyField(const char* field)
{
    if (!field)
        return {};
    return std::string(text::CutToBytes(std::string_view(field, strnlen(field, kFieldBytes)), kFieldBytes));
}

const char* TextOrNull(const std::optional<std::string>& value)
{
    return value ? value->c_str() : nullptr;
}

RuleOrigin RuleOriginOf(uint32_t origin)
{
    switch (origin) {
    case LM64_ORIGIN_RULE: return RuleOrigin::Database;
    case LM64_ORIGIN_BUILTIN: return RuleOrigin::BuiltIn;
    default: return RuleOrigin::Unknown;
    }
}

const char* KindText(uint32_t kind)
{
    return kind == 0 ? "Binary" : kind == 1 ? "Text" : "";
}

int64_t ReadStream(void* context, void* buffer, uint64_t count, uint64_t offset)
{
    uint64_t got = 0;
    count = std::min<uint64_t>(count, std::numeric_limits<int64_t>::max());
    bool read = static_cast<CByteStream*>(context)->Read(offset, count, buffer, got);
    if (got != 0)
        return static_cast<int64_t>(got);
    return read ? 0 : -1;
}

uint64_t StreamSize(void* context)
{
    return static_cast<CByteStream*>(context)->GetSize();
}

// The engine's hold on a stream for one identification: a reference, and the stream open,
// closed again afterwards only when it was this hold that opened it. Kept outside the guarded
// call, so that a fault inside the library cannot skip the clean-up.
// The library answers for a descriptor as it answers for a file, with the tests that read a
// file's end or seek in it, which it skips for bytes in memory; it reads from the offset it is
// given, so the offset is set to the start.
int DescriptorOf(CByteStream& stream)
{
    const int fd = stream.GetDescriptor();
    return fd >= 0 && ::lseek(fd, 0, SEEK_SET) == 0 ? fd : -1;
}

class CStreamHold {
public:
    explicit CStreamHold(CByteStream* stream) : stream_(stream)
    {
        if (!stream_)
            return;
        stream_->AddRef();
        if (!stream_->IsOpen()) {
            opened_ = stream_->Open();
            usable_ = opened_;
        }
    }
    CStreamHold(const CStreamHold&) = delete;
    CStreamHold& operator=(const CStreamHold&) = delete;
    ~CStreamHold()
    {
        if (!stream_)
            return;
        if (opened_)
            stream_->Close();
        stream_->Release();
    }
    bool Usable() const { return usable_; }

private:
    CByteStream* stream_;
    bool opened_ = false;
    bool usable_ = true;
};

} // namespace

// What one identification produced, copied out of the library's memory inside the guard.
struct CMagicEngine::Outcome {
    struct Match {
        std::optional<std::string> description;
        std::string mimeType;
        std::string extensions;
        std::optional<std::string> sourceFile;
        uint32_t sourceLine = 0;
        uint64_t strength = 0;
        RuleOrigin origin = RuleOrigin::Unknown;
    };
    std::optional<std::string> answer;
    bool valid = false;
    std::vector<Match> matches;
    std::optional<std::string> encoding1;
    std::optional<std::string> encoding2;
    std::optional<std::string> encoding3;
    bool streamUnopened = false;
};

// Identify's hold on the lock. The depth tells a nested call from a listener (this thread holds
// the lock already) from another thread's call, which simply waits.
class CMagicEngine::CIdentifyScope {
public:
    explicit CIdentifyScope(CMagicEngine& engine) : engine_(engine)
    {
        engine_.lock_.lock();
        nested_ = engine_.lockDepth_ > 0;
        ++engine_.lockDepth_;
    }
    CIdentifyScope(const CIdentifyScope&) = delete;
    CIdentifyScope& operator=(const CIdentifyScope&) = delete;
    ~CIdentifyScope()
    {
        --engine_.lockDepth_;
        engine_.lock_.unlock();
    }
    bool Nested() const { return nested_; }

private:
    CMagicEngine& engine_;
    bool nested_ = false;
};

CMagicEngine::CMagicEngine()
{
    // Case-insensitive comparisons and case changes throughout follow the user's locale.
    std::setlocale(LC_CTYPE, "");
}

CMagicEngine::~CMagicEngine()
{
    UnloadLibrary();
}

void CMagicEngine::ReportToListener(const std::string& text)
{
    if (listener_)
        listener_->OnError(*this, text);
}

bool CMagicEngine::LoadLibrary()
{
    return library_.Load([this](const std::string& text) { ReportToListener(text); });
}

bool CMagicEngine::LoadLibrary(const std::string& folder)
{
    return library_.Load(folder, [this](const std::string& text) { ReportToListener(text); });
}

bool CMagicEngine::UnloadLibrary()
{
    // A cookie outliving its library could never be closed.
    Close();
    return library_.Unload();
}

bool CMagicEngine::Open(const char* databasePath)
{
    if (!library_.IsLoaded())
        return false;
    Close(); // a second Open would otherwise lose the first cookie
    std::optional<lm64_cookie> cookie = Guarded([this] { return library_.magic_open(0); });
    if (!cookie)
        return false;
    if (!*cookie) {
        ReportToListener("Error allocating memory for lib magic");
        return false;
    }
    cookie_ = *cookie;
    if (!databasePath)
        return true;
    if (!ruleDetails_ && library_.magic_setparam) {
        // A library that does not know the parameter reads the details as before.
        const int none = 0;
        Guarded([&] { return library_.magic_setparam(cookie_, LM64_PARAM_RULE_DETAILS, &none); });
    }
    std::optional<int> loaded = Guarded([&] { return library_.magic_load(cookie_, databasePath); });
    if (!loaded) {
        // The fault has been reported; a cookie without its database would answer "data" for
        // every file as if that were the database's answer.
        Close();
        return false;
    }
    if (*loaded == -1) {
        if (listener_ && !ReportError())
            ReportToListener("Error loading magic database");
        Close();
        return false;
    }
    ReportWarning();
    return true;
}

bool CMagicEngine::OpenSharing(const CMagicEngine& loaded, const std::string& databasePath)
{
    lm64_cookie from = loaded.cookie_;
    if (!from || !library_.magic_setparam || !Open(nullptr))
        return Open(databasePath);
    const std::optional<int> shared = Guarded(
        [&] { return library_.magic_setparam(cookie_, LM64_PARAM_SHARE_DATABASE, &from); });
    return (shared && *shared == 0) || Open(databasePath);
}

bool CMagicEngine::Close()
{
    if (!library_.IsLoaded())
        return false;
    lm64_cookie cookie = cookie_;
    cookie_ = nullptr;
    identified_ = {};
    if (cookie)
        GuardedVoid([&] { library_.magic_close(cookie); });
    return true;
}

bool CMagicEngine::Identify(const AnalysisItem& item, IdentifyOptions options)
{
    if (!library_.IsLoaded() || !cookie_ || !listener_)
        return false;
    CIdentifyScope scope(*this);
    if (scope.Nested())
        return false;
    // A fault in a listener would jump straight to the caller's guard, past the scope above, and
    // leave the lock held for good. Guarded here, it unwinds as an exception and frees the lock.
    return CallGuarded([&] {
        identified_ = {};
        std::string fault;
        std::optional<Outcome> outcome;
        if (WriteMatchAllFlag(options, fault))
            outcome = RunIdentification(item, fault);
        if (outcome && fault.empty() && item.kind == AnalysisItem::KindPath)
            TakeFileFromLibrary((options & KeepIdentifiedFile) != 0 && outcome->valid);
        if (!fault.empty()) {
            // The crash question may be off by now; the item's row still tells what happened.
            listener_->OnItemMessage(*this, item, kLibraryFaultText + fault);
            return false;
        }
        return outcome && Deliver(item, *outcome);
    });
}

// Taken from the library after every identification of a path, so that no cookie holds a file
// open while the engine waits for its next item (a removable drive could not be unmounted, a
// deleted file's space would not be freed); kept only when asked for, and taken before the
// listener hears of the matches, so that the size is the one identified. A library without the
// parameter fails the call (libmagic's own answer to a parameter it does not know): the file
// then stays unknown, and its name is not opened again.
void CMagicEngine::TakeFileFromLibrary(bool keep)
{
    int fd = -1;
    const std::optional<int> got = Guarded(
        [&] { return library_.magic_getparam(cookie_, LM64_PARAM_OPENED_DESCRIPTOR, &fd); });
    CDescriptor descriptor(got && *got == 0 ? fd : -1);
    struct stat status { };
    if (!keep || !descriptor.Valid() || ::fstat(descriptor.Get(), &status) != 0 || !S_ISREG(status.st_mode))
        return;
    identified_.descriptor = std::move(descriptor);
    identified_.size = static_cast<uint64_t>(status.st_size);
}

IdentifiedFile CMagicEngine::TakeIdentifiedFile()
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return std::exchange(identified_, {});
}

bool CMagicEngine::WriteMatchAllFlag(IdentifyOptions options, std::string& fault)
{
    std::optional<int> flags = Guarded([this] { return library_.magic_getflags(cookie_); }, &fault);
    if (!flags)
        return false;
    int value = (options & DisplayAllMatch) ? (*flags | LM64_CONTINUE) : (*flags & ~LM64_CONTINUE);
    return Guarded([&] { return library_.magic_setflags(cookie_, value); }, &fault).has_value();
}

std::optional<CMagicEngine::Outcome> CMagicEngine::RunIdentification(const AnalysisItem& item, std::string& fault)
{
    // A missing path would make the library read standard input, and a negative size would be
    // read as an enormous buffer: such items are refused like an unknown kind.
    bool usable = (item.kind == AnalysisItem::KindPath && item.reference) ||
                  (item.kind == AnalysisItem::KindBuffer && item.size >= 0) ||
                  (item.kind == AnalysisItem::KindStream && item.reference);
    if (!usable)
        return std::nullopt;
    CStreamHold hold(item.kind == AnalysisItem::KindStream ? item.Stream() : nullptr);
    if (!hold.Usable()) {
        // The library would see a stream of size 0 and call it "empty": a wrong answer.
        Outcome unopened;
        unopened.streamUnopened = true;
        return unopened;
    }
    return Guarded(
        [&] {
            Outcome outcome;
            const char* answer = nullptr;
            if (item.kind == AnalysisItem::KindPath) {
                answer = library_.magic_file(cookie_, item.Path());
            } else if (item.kind == AnalysisItem::KindBuffer) {
                answer = library_.magic_buffer(cookie_, item.reference, static_cast<size_t>(item.size));
            } else if (const int fd = DescriptorOf(*item.Stream()); fd >= 0) {
                answer = library_.magic_descriptor(cookie_, fd);
            } else {
                MagicStreamInterface stream{item.Stream(), &ReadStream, &StreamSize};
                answer = library_.magic_interface(cookie_, &stream);
            }
            outcome.answer = CopyText(answer);
            MagicExtendedResults results{};
            library_.magic_get_extended_results(cookie_, &results);
            outcome.valid = results.valid != 0;
            if (!outcome.valid)
                return outcome;
            for (uint32_t i = 0; results.matches && i < results.match_count; ++i) {
                const MagicMatchEntry& entry = results.matches[i];
                outcome.matches.push_back({CopyText(entry.description), CopyField(entry.mime_type),
                                           CopyField(entry.extensions), CopyText(entry.source_file), entry.source_line,
                                           entry.strength, RuleOriginOf(entry.origin)});
            }
            outcome.encoding1 = CopyText(results.encoding1);
            outcome.encoding2 = CopyText(results.encoding2);
            outcome.encoding3 = CopyText(results.encoding3);
            return outcome;
        },
        &fault);
}

bool CMagicEngine::Deliver(const AnalysisItem& item, Outcome& outcome)
{
    if (outcome.streamUnopened) {
        listener_->OnItemMessage(*this, item, "Error opening stream");
        return false;
    }
    MatchResult base;
    base.item = &item;
    base.encoding1 = TextOrNull(outcome.encoding1);
    base.encoding2 = TextOrNull(outcome.encoding2);
    base.encoding3 = TextOrNull(outcome.encoding3);
    if (outcome.valid && !outcome.matches.empty()) {
        uint32_t count = static_cast<uint32_t>(outcome.matches.size());
        for (uint32_t i = 0; i < count; ++i) {
            MatchResult match = base;
            match.description = TextOrNull(outcome.matches[i].description);
            match.mimeType = outcome.matches[i].mimeType.c_str();
            match.extensions = outcome.matches[i].extensions.c_str();
            match.matchCount = count;
            match.multiple = count > 1 ? 1 : 0;
            match.index = i;
            match.ruleOrigin = outcome.matches[i].origin;
            match.sourceFile = TextOrNull(outcome.matches[i].sourceFile);
            match.sourceLine = outcome.matches[i].sourceLine;
            match.strength = outcome.matches[i].strength;
            listener_->OnMatch(*this, match);
        }
        return true;
    }
    if (outcome.valid) {
        listener_->OnNoMatch(*this, base);
        return false;
    }
    std::string text = outcome.answer.value_or("");
    if (text.empty())
        text = LibraryErrorText().value_or("");
    if (text.empty()) {
        listener_->OnItemMessage(*this, item, "Unknown error");
        return false;
    }
    listener_->OnItemMessage(*this, item, text);
    return true;
}

std::optional<std::string> CMagicEngine::LibraryErrorText()
{
    std::optional<std::optional<std::string>> text = Guarded(
        [this] { return CopyText(library_.magic_error(cookie_)); });
    return text ? *text : std::nullopt;
}

std::optional<uint64_t> CMagicEngine::ByteLimit()
{
    if (!library_.IsLoaded() || !cookie_)
        return std::nullopt;
    size_t value = 0;
    std::optional<int> got = Guarded([&] { return library_.magic_getparam(cookie_, LM64_PARAM_BYTES_MAX, &value); });
    if (!got || *got != 0 || value == 0)
        return std::nullopt;
    return value;
}

bool CMagicEngine::ListDatabase(const std::string& path)
{
    if (!library_.IsLoaded() || !cookie_ || !listener_)
        return false;
    MagicListCallback callback{this, &CMagicEngine::OnListEntry};
    std::optional<int> listed = Guarded([&] { return library_.magic_list_extended(cookie_, path.c_str(), &callback); });
    return listed && *listed == 0;
}

void CMagicEngine::OnListEntry(void* context, const MagicListEntry* entry)
{
    auto* engine = static_cast<CMagicEngine*>(context);
    if (!entry || !engine->listener_)
        return;
    std::optional<std::string> description = CopyText(entry->description);
    std::optional<std::string> sourceFile = CopyText(entry->source_file);
    std::string mimeType = CopyField(entry->mime_type);
    std::string extensions = CopyField(entry->extensions);
    DatabaseEntry converted;
    converted.description = TextOrNull(description);
    converted.mimeType = mimeType.c_str();
    converted.extensions = extensions.c_str();
    converted.strength = entry->strength;
    converted.kindText = KindText(entry->kind);
    converted.sourceFile = TextOrNull(sourceFile);
    converted.sourceLine = entry->line;
    engine->listener_->OnDatabaseEntry(*engine, converted);
}

bool CMagicEngine::CheckDatabase(const std::string& path)
{
    return CheckOrCompile(path, false);
}

bool CMagicEngine::CompileDatabase(const std::string& path)
{
    return CheckOrCompile(path, true);
}

bool CMagicEngine::CheckOrCompile(const std::string& path, bool compile)
{
    if (!library_.IsLoaded())
        return false;
    Close();
    if (!Open(nullptr))
        return false;
    // A database that does not load fails the check with the library's reason, kept in the
    // cookie for GetErrorText, instead of a box of its own.
    std::optional<int> loaded = Guarded([&] { return library_.magic_load(cookie_, path.c_str()); });
    if (!loaded || *loaded == -1)
        return false;
    std::optional<int> result = Guarded([&] {
        return compile ? library_.magic_compile(cookie_, path.c_str()) : library_.magic_check(cookie_, path.c_str());
    });
    return result && *result == 0;
}

std::optional<std::string> CMagicEngine::GetErrorText()
{
    if (!library_.IsLoaded())
        return std::string("Error loading ") + kMagicLibraryFileName;
    if (!cookie_)
        return std::nullopt;
    return LibraryErrorText();
}

bool CMagicEngine::ReportError()
{
    if (!listener_)
        return false;
    if (!library_.IsLoaded()) {
        ReportToListener(std::string("Error loading ") + kMagicLibraryFileName);
        return true;
    }
    if (!cookie_) {
        ReportToListener("Magic not initialized");
        return true;
    }
    // An empty text would only show an empty box, and hide the caller's own message.
    std::optional<std::string> text = LibraryErrorText();
    if (!text || text->empty())
        return false;
    ReportToListener(*text);
    return true;
}

bool CMagicEngine::ReportWarning()
{
    if (!library_.IsLoaded() || !cookie_ || !listener_)
        return false;
    std::optional<std::string> text = LibraryErrorText();
    if (!text || text->empty())
        return false;
    listener_->OnWarning(*this, *text);
    return true;
}
