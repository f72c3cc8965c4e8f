#include "Answer.h"
#include "AssembledAnswer.h"
#include "Cookie.h"
#include "FreedPages.h"
#include "OpenedPath.h"
#include "Printable.h"
#include "RealMagic.h"
#include "StatusAnswer.h"
#include "TextTest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>

namespace lm64 {
namespace {

constexpr const char* kOctetStream = "application/octet-stream";

// One libmagic call with the given flags; the caller's flags are restored afterwards.
using Call = std::function<const char*(void* inner)>;

// libmagic's answer lives in the cookie until its next call, so it is copied at once.
std::optional<std::string> Pass(Cookie& c, int flags, const Call& call)
{
    const RealMagic& m = *Real();
    if (flags != c.flags)
        m.setflags(c.inner, flags);
    ++c.libmagicCalls;
    const char* answer = call(c.inner);
    std::optional<std::string> copy;
    if (answer)
        copy = answer;
    if (flags != c.flags)
        m.setflags(c.inner, c.flags);
    return copy;
}

// An identification's answer, with the buffer libmagic assembled it in where that can be read.
struct Printed {
    std::optional<std::string> answer;
    std::optional<std::string> assembled;
};

Printed PassPrinted(Cookie& c, const Call& call)
{
    Printed printed;
    printed.answer = Pass(c, c.flags, [&](void* in) {
        const char* answer = call(in);
        if ((c.flags & kRaw) == 0)
            printed.assembled = AssembledAnswer(in, answer);
        return answer;
    });
    return printed;
}

int AnnotationFlags(const Cookie& c, int mode)
{
    return (c.flags & ~(kNoDescription | kContinue)) | mode;
}
int TextTestFlags(const Cookie& c)
{
    return (c.flags & ~(kNoDescription | kContinue)) | kOnlyTextTests;
}

// The text test's description and its MIME-encoding answer, each from a pass of its own.
TextClass ClassifyWith(Cookie& c, const Call& call)
{
    const auto description = Pass(c, TextTestFlags(c), call);
    const auto encoding = Pass(c, TextTestFlags(c) | kMimeEncoding, call);
    return ClassifyText(description ? *description : "", encoding ? encoding->c_str() : nullptr);
}

size_t ParamValue(const Cookie& c, int param, size_t fallback)
{
    size_t value = 0;
    return Real()->getparam(c.inner, param, &value) == 0 && value > 0 ? value : fallback;
}

// The text test is worked out from the bytes unless a flag of the caller changes what
// libmagic's own would say; libmagic is then asked.
TextClass ClassifyBuffer(Cookie& c, const void* data, size_t size)
{
    const size_t encodingMax = ParamValue(c, kParamEncodingMax, 64 * 1024);
    const size_t head = std::min(size, encodingMax);
    if ((c.flags & kTextTestChangers) == 0)
        return TextTestOf(static_cast<const unsigned char*>(data), head,
                          {encodingMax, ParamValue(c, kParamBytesMax, 7 * 1024 * 1024)}, c.decoded);
    return ClassifyWith(c, [&](void* in) { return Real()->buffer(in, data, head); });
}

void CopyField(char (&field)[128], const std::string& value)
{
    size_t n = std::min(value.size(), sizeof field - 1);
    while (n > 0 && n < value.size() && (static_cast<unsigned char>(value[n]) & 0xC0) == 0x80)
        --n; // never cut a UTF-8 sequence
    std::memcpy(field, value.data(), n);
    field[n] = '\0';
}

// What libmagic's own MIME and extension passes would say for the whole item; used only where
// no entry of the database produced the match (built-in tests, a descriptor of a pipe).
struct ExactPasses {
    Call call;
    std::string Mime(Cookie& c) const { return Pass(c, AnnotationFlags(c, kMimeType), call).value_or(""); }
    std::string Extensions(Cookie& c) const
    {
        auto a = Pass(c, AnnotationFlags(c, kExtension), call);
        return a && *a != "???" ? *a : "";
    }
};

// libmagic's built-in tests that name a kind of data of their own print a fixed MIME type in its
// MIME pass and have no extension (they step aside in its extension pass), so their answers
// need neither pass. The tar and compound-document tests are left to the passes: libmagic's
// database, not the test, gives those their extensions.
struct BuiltInAnswer {
    std::string_view description;
    std::string_view mimeType;
};
constexpr BuiltInAnswer kBuiltInAnswers[] = {
    {"JSON text data", "application/json"},
    {"New Line Delimited JSON text data", "application/x-ndjson"},
    {"CSV text", "text/csv"},
    {"empty", "application/x-empty"},
};

const BuiltInAnswer* FindBuiltIn(const Segment& s)
{
    for (const BuiltInAnswer& answer : kBuiltInAnswers)
        if (s.text == answer.description)
            return &answer;
    return nullptr;
}

bool IsDefaultAnswer(const Segment& s, const TextClass& text)
{
    return s.text == "data" || s.text == "very short file (no magic)" || (text.IsText() && s.text == text.description);
}

// libmagic's MIME and extension passes print nothing for a match whose entries name no such
// annotation and go on with the tests that come after it. After a rule of its binary tests, a
// text still meets its text tests, whose rules may name one ("text/x-c" for a C header that a
// binary rule also describes): only libmagic's own pass can tell. After a rule of the text
// tests nothing but the fallback is left.
bool TextRulesFollow(const Cookie& c, const Segment& s)
{
    if (!c.text.IsText() || !c.db || (c.flags & kContinue) != 0)
        return false;
    for (const EntryView* entry : s.entries)
        if (const std::optional<uint8_t> flag = c.db->RuleFlag(*entry))
            return (*flag & kBinaryTest) != 0;
    return !s.entries.empty(); // only a named block printed: the rule that used it is not known
}

// The best match gets libmagic's own fallback when none of its entries names a MIME type:
// what libmagic's MIME pass answers for the item. When every match is listed, a match made by
// database entries keeps only what those entries say.
void CompleteBestMatch(Cookie& c, const Segment& s, std::string& mime, std::string& ext, const ExactPasses& exact,
                       bool exactAlways)
{
    const bool fromEntries = !s.entries.empty();
    const bool builtIn = !fromEntries && !IsDefaultAnswer(s, c.text);
    const BuiltInAnswer* known = builtIn && !exactAlways ? FindBuiltIn(s) : nullptr;
    if (known) {
        mime = known->mimeType;
    } else if (exactAlways || builtIn || (fromEntries && (mime.empty() || ext.empty()) && TextRulesFollow(c, s))) {
        if (mime.empty())
            mime = exact.Mime(c);
        if (ext.empty())
            ext = exact.Extensions(c);
    } else if (mime.empty() && (!fromEntries || (c.flags & kContinue) == 0)) {
        mime = c.text.IsText() ? "text/plain" : kOctetStream;
    }
}

// With every match listed, libmagic ends its answer with the fallback tests' words: "data"
// after real matches says nothing, and the text test's ", ASCII text" is a match of its own.
void TidyMatches(std::vector<Segment>& matches)
{
    for (size_t i = 1; i < matches.size(); ++i) {
        std::string& t = matches[i].text;
        const size_t lead = std::min(t.find_first_not_of(" ,"), t.size());
        t.erase(0, lead);
        for (size_t& at : matches[i].positions)
            at -= std::min(at, lead);
    }
    std::erase_if(matches, [](const Segment& s) { return s.text.empty() && s.entries.empty(); });
    if (matches.size() > 1 && matches.back().text == "data" && matches.back().entries.empty())
        matches.pop_back();
    if (matches.empty())
        matches.emplace_back();
}

// libmagic prints a file's set-id words before it reads the file, and its text test, when it
// is the first to speak, then begins with ", " as it does after any earlier words.
std::string SetIdLead(const Cookie& c, const std::string& words, const Segment& first)
{
    if (words.empty())
        return "";
    const bool textFirst = first.entries.empty() && c.text.IsText() &&
                           first.text.compare(0, c.text.description.size(), c.text.description) == 0;
    return words + (textFirst ? " , " : " ");
}

// The answer is parsed from the buffer libmagic assembled it in where that can be read, where
// separators and tags cannot be told from text printed out of the file otherwise; its texts are
// then made printable as libmagic makes its own.
const char* Finish(Cookie& c, const Printed& printed, unsigned mode, const ExactPasses& exact, bool exactAlways,
                   const std::string& setIdWords = {})
{
    if (!printed.answer) {
        c.valid = false;
        return nullptr;
    }
    const std::optional<std::string>& assembled = printed.assembled;
    Answer parsed = assembled ? ParseAnswer(*assembled, true, c.db.get())
                              : ParseAnswer(*printed.answer, (c.flags & kRaw) != 0, c.db.get());
    const bool multibyte = assembled && DecodesInLocale(*assembled);
    const auto shown = [&](const std::string& text) { return assembled ? Printable(text, multibyte) : text; };
    c.answer = shown(parsed.text);
    c.valid = true;
    const bool descriptions = (c.flags & kNoDescription) == 0;
    const std::string lead = descriptions ? SetIdLead(c, setIdWords, parsed.matches[0]) : "";
    c.answer.insert(0, lead);
    if (c.flags & kContinue) {
        if (c.rules)
            c.rules->JoinContinuations(parsed.matches);
        TidyMatches(parsed.matches);
    }
    c.descriptions.clear();
    c.matches.assign(parsed.matches.size(), MagicMatchEntry{});
    // An item read from a pipe cannot be read again.
    const RuleIndex::Probe probe = exactAlways ? RuleIndex::Probe() : LibmagicProbe(exact.call, c.libmagicCalls);
    for (size_t i = 0; i < parsed.matches.size(); ++i) {
        const Segment& s = parsed.matches[i];
        std::string mime = descriptions ? Annotate(s, Annotation::MimeType, mode) : "";
        std::string ext = descriptions ? Annotate(s, Annotation::Extensions, mode) : "";
        if (i == 0 && descriptions)
            CompleteBestMatch(c, s, mime, ext, exact, exactAlways);
        CopyField(c.matches[i].mime_type, mime);
        CopyField(c.matches[i].extensions, ext);
        AttributeMatch(s, c.db != nullptr, c.rules.get(), probe, (c.flags & kContinue) != 0, c.matches[i]);
        c.descriptions.push_back(i == 0 ? lead + shown(s.text) : shown(s.text));
    }
    for (size_t i = 0; i < c.matches.size(); ++i)
        c.matches[i].description = c.descriptions[i].c_str();
    return c.answer.c_str();
}

// An answer libmagic gives from the item's status alone: one match, described as libmagic
// describes it, with its "inode/" type and no extension.
const char* FromStatus(Cookie& c, const StatusAnswer& status)
{
    const std::string text = status.Text(c.flags);
    if (text.empty()) {
        c.valid = false;
        return nullptr;
    }
    c.answer = (c.flags & kRaw) ? text : Printable(text);
    c.valid = true;
    c.text.mimeEncoding = status.brokenLink ? "" : "binary";
    c.descriptions.assign(1, c.answer);
    c.matches.assign(1, MagicMatchEntry{});
    c.matches[0].origin = LM64_ORIGIN_BUILTIN; // libmagic's test of the file system, no rule
    if ((c.flags & kNoDescription) == 0)
        CopyField(c.matches[0].mime_type, status.mimeType);
    c.matches[0].description = c.descriptions[0].c_str();
    return c.answer.c_str();
}

// An item that cannot be looked at: libmagic's answer ("cannot open...", "regular file, no read
// permission") is a message about the item, not a match, so no extended results are given.
const char* Message(Cookie& c, const std::string& text)
{
    c.valid = false;
    c.answer = (c.flags & kRaw) ? text : Printable(text);
    return c.answer.c_str();
}

const char* IdentifyOpenFile(Cookie& c, int fd, const struct stat& status, const std::string& setIdWords = {})
{
    const RealMagic& m = *Real();
    const ExactPasses exact{[&](void* in) { return m.descriptor(in, fd); }};
    const Printed answer = PassPrinted(c, exact.call);
    ReleaseCallBlocks(static_cast<uint64_t>(std::max<off_t>(status.st_size, 0)),
                      ParamValue(c, kParamBytesMax, 7 * 1024 * 1024), ParamValue(c, kParamEncodingMax, 64 * 1024));
    const unsigned mode = status.st_mode;
    // The text test reads only the head of the file; libmagic has just read it through the
    // same descriptor, so it comes from the page cache.
    std::vector<unsigned char>& head = c.head; // kept by the cookie: no allocation per file
    head.resize(ParamValue(c, kParamEncodingMax, 64 * 1024));
    const ssize_t got = pread(fd, head.data(), head.size(), 0);
    c.text = ClassifyBuffer(c, head.data(), got > 0 ? static_cast<size_t>(got) : 0);
    return Finish(c, answer, mode, exact, false, setIdWords);
}

} // namespace

Cookie::~Cookie()
{
    if (opened >= 0)
        close(opened);
}

void Cookie::Reset()
{
    if (opened >= 0)
        close(opened);
    opened = -1;
    error.clear();
    valid = false;
    text = TextClass{};
}

// libmagic is never handed the path: it would look at it again and open whatever is there by
// then. Every answer it would give from the name alone is made here instead.
const char* IdentifyPath(Cookie& c, const char* path)
{
    c.Reset();
    OpenedPath item(path, (c.flags & kSymlink) != 0);
    if (!item.Found())
        return Message(c, CannotOpen(path, item.Error()));
    if (auto status = AnswerFromStatus(path, item.Status()))
        return FromStatus(c, *status);
    const int fd = item.OpenForReading();
    if (fd < 0) {
        if (auto status = AnswerFromStatus(path, item.Status()))
            return FromStatus(c, *status); // the item changed into one that is not read
        return Message(c, Unreadable(path, item.Status().st_mode));
    }
    const char* answer = IdentifyOpenFile(c, fd, item.Status(), SetIdWords(item.Status().st_mode));
    // Kept for LM64_PARAM_OPENED_DESCRIPTOR: whoever reads the content on reads what was identified.
    c.opened = item.ReleaseReader();
    return answer;
}

const char* IdentifyDescriptor(Cookie& c, int fd)
{
    c.Reset();
    struct stat st { };
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && lseek(fd, 0, SEEK_CUR) == 0)
        return IdentifyOpenFile(c, fd, st);
    const RealMagic& m = *Real();
    const ExactPasses exact{[&](void* in) { return m.descriptor(in, fd); }};
    return Finish(c, PassPrinted(c, exact.call), st.st_mode, exact, true);
}

const char* IdentifyBuffer(Cookie& c, const void* data, size_t size)
{
    c.Reset();
    const RealMagic& m = *Real();
    const ExactPasses exact{[&](void* in) { return m.buffer(in, data, size); }};
    const Printed answer = PassPrinted(c, exact.call);
    c.text = ClassifyBuffer(c, data, size);
    return Finish(c, answer, 0, exact, false);
}

const char* IdentifyStream(Cookie& c, const MagicStreamInterface& stream)
{
    c.Reset();
    if (!stream.read || !stream.size) {
        c.error = "stream without read or size function";
        return nullptr;
    }
    // libmagic looks at no more than its byte limit, so no more is read.
    const uint64_t size = stream.size(stream.context);
    const size_t limit = ParamValue(c, kParamBytesMax, 7 * 1024 * 1024);
    std::vector<unsigned char> data(static_cast<size_t>(std::min<uint64_t>(size, limit)));
    size_t got = 0;
    while (got < data.size()) {
        const int64_t n = stream.read(stream.context, data.data() + got, data.size() - got, got);
        if (n < 0) {
            c.error = "cannot read stream";
            return nullptr;
        }
        if (n == 0)
            break;
        got += std::min(static_cast<size_t>(n), data.size() - got);
    }
    return IdentifyBuffer(c, data.data(), got);
}

} // namespace lm64
