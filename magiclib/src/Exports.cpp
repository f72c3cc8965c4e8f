// The 21 exported functions. Standard ones keep libmagic's behaviour; identifications run
// on the tagged database so that their extended results can be read afterwards.

#include "Cookie.h"
#include "Diagnostics.h"
#include "HostileActs.h"
#include "RealMagic.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

// C linkage keeps the names unmangled, and default visibility exports them even when a build hides
// its other symbols.
#define LM64_EXPORT extern "C" __attribute__((visibility("default")))

using lm64::Cookie;
using lm64::Real;

namespace {

Cookie* AsCookie(void* cookie)
{
    // The handle callers hold is this library's Cookie; libmagic's own functions must be given its
    // inner member instead.
    return static_cast<Cookie*>(cookie);
}

// Nothing may unwind into C callers; an allocation failure becomes the call's failure value.
template <typename R, typename F>
R Safely(R failure, F&& body)
{
    try {
        return body();
    } catch (...) {
        // An exception of whatever type ends up here and is reported as ENOMEM.
        errno = ENOMEM;
        return failure;
    }
}

#ifdef LM64_FAULT_INJECTION
// Test builds fault on demand, so that the program's crash guard can be exercised for real.
void FaultOn(const void* data, size_t size)
{
    static const char kTrigger[] = "LM64-FAULT";
    // sizeof counts the terminator, so one is subtracted and 10 bytes are compared; shorter data
    // never matches.
    if (data && size >= sizeof kTrigger - 1 && std::memcmp(data, kTrigger, sizeof kTrigger - 1) == 0) {
        volatile int* volatile nowhere = nullptr;
        *nowhere = 1;
    }
}
#else
void FaultOn(const void*, size_t)
{ }
#endif

void FaultOnText(const char* text)
{
    FaultOn(text, text ? std::strlen(text) : 0);
}

#ifdef LM64_HOSTILE
// Test builds act on a hostile request instead of identifying (HostileActs.h).
template <typename Source>
bool Hostile(void* cookie, Source source)
{
    std::string report;
    if (!lm64::ActOnHostileRequest(lm64::HostileHeadOf(source), report))
        return false;
    AsCookie(cookie)->Reset();
    AsCookie(cookie)->error = report;
    return true;
}
#else
template <typename Source>
bool Hostile(void*, Source)
{
    return false;
}
#endif

} // namespace

LM64_EXPORT void* magic_open(int flags)
{
    const lm64::RealMagic* m = Real();
    if (!m) {
        errno = ENOSYS;
        return nullptr;
    }
    // The result type is spelled out because a bare nullptr would be deduced as std::nullptr_t.
    return Safely<void*>(nullptr, [&]() -> void* {
        void* inner = m->open(flags);
        if (!inner)
            return nullptr;
        auto* c = new Cookie;
        c->inner = inner;
        c->flags = flags;
        return c;
    });
}

LM64_EXPORT void magic_close(void* cookie)
{
    if (Cookie* c = AsCookie(cookie)) {
        // libmagic's cookie is closed first, as its pointer is stored in the object deleted next.
        // Answers and extended results owned by that object end with it.
        Real()->close(c->inner);
        delete c;
    }
}

LM64_EXPORT const char* magic_getpath(const char* magicfile, int action)
{
    // No cookie is involved, so libmagic's presence is tested here. The functions that take a
    // cookie can rely on it, because magic_open creates none without it.
    return Real() ? Real()->getpath(magicfile, action) : nullptr;
}

LM64_EXPORT const char* magic_descriptor(void* cookie, int fd)
{
    if (!cookie || Hostile(cookie, fd))
        return nullptr;
    return Safely<const char*>(nullptr, [&] { return lm64::IdentifyDescriptor(*AsCookie(cookie), fd); });
}

LM64_EXPORT const char* magic_file(void* cookie, const char* path)
{
    if (!cookie)
        return nullptr;
    FaultOnText(path);
    if (!path) // libmagic reads standard input for a missing name
        return magic_descriptor(cookie, 0);
    if (Hostile(cookie, path))
        return nullptr;
    return Safely<const char*>(nullptr, [&] { return lm64::IdentifyPath(*AsCookie(cookie), path); });
}

LM64_EXPORT const char* magic_buffer(void* cookie, const void* buffer, size_t length)
{
    if (!cookie)
        return nullptr;
    FaultOn(buffer, length);
    return Safely<const char*>(nullptr, [&] { return lm64::IdentifyBuffer(*AsCookie(cookie), buffer, length); });
}

LM64_EXPORT const char* magic_error(void* cookie)
{
    Cookie* c = AsCookie(cookie);
    if (!c)
        return nullptr;
    // An error recorded by this library comes first; while there is none, libmagic's own text is
    // returned. The first kind belongs to the cookie and is cleared by its next Reset.
    return c->error.empty() ? Real()->error(c->inner) : c->error.c_str();
}

LM64_EXPORT int magic_getflags(void* cookie)
{
    return cookie ? AsCookie(cookie)->flags : -1;
}

LM64_EXPORT int magic_setflags(void* cookie, int flags)
{
    Cookie* c = AsCookie(cookie);
    if (!c)
        return -1;
    // The new flags are recorded only once libmagic has accepted them. Identification switches
    // flags for its extra passes and then restores c->flags, so the two must agree.
    const int rc = Real()->setflags(c->inner, flags);
    if (rc == 0)
        c->flags = flags;
    return rc;
}

LM64_EXPORT int magic_version(void)
{
    return Real() ? Real()->version() : 0;
}

LM64_EXPORT int magic_load(void* cookie, const char* path)
{
    if (!cookie)
        return -1;
    FaultOnText(path);
    return Safely(-1, [&] { return lm64::LoadDatabase(*AsCookie(cookie), path); });
}

LM64_EXPORT int magic_load_buffers(void* cookie, void** buffers, size_t* sizes, size_t count)
{
    if (!cookie)
        return -1;
    return Safely(-1, [&] { return lm64::LoadImageBuffers(*AsCookie(cookie), buffers, sizes, count); });
}

LM64_EXPORT int magic_compile(void* cookie, const char* path)
{
    if (!cookie)
        return -1;
    return Safely(-1, [&] { return lm64::CompileBesideSource(*AsCookie(cookie), path); });
}

LM64_EXPORT int magic_check(void* cookie, const char* path)
{
    Cookie* c = AsCookie(cookie);
    if (!c)
        return -1;
    // Clears an earlier error and marks earlier extended results invalid, so that neither is taken
    // for the outcome of this check.
    c->Reset();
    return Safely(-1, [&] {
        std::string diagnostics;
        const int rc = lm64::RunCapturingDiagnostics([&] { return Real()->check(c->inner, path); }, diagnostics);
        // When no complaint was caught this stays empty, and magic_error falls back to libmagic's
        // own text.
        if (rc != 0)
            c->error = diagnostics;
        return rc;
    });
}

LM64_EXPORT int magic_list(void* cookie, const char* path)
{
    Cookie* c = AsCookie(cookie);
    if (!c)
        return -1;
    c->Reset();
    return Real()->list(c->inner, path);
}

LM64_EXPORT int magic_errno(void* cookie)
{
    Cookie* c = AsCookie(cookie);
    return c ? Real()->errnum(c->inner) : 0;
}

LM64_EXPORT int magic_setparam(void* cookie, int param, const void* value)
{
    Cookie* c = AsCookie(cookie);
    if (c && param == LM64_PARAM_SHARE_DATABASE) {
        Cookie* from = value ? AsCookie(*static_cast<void* const*>(value)) : nullptr;
        return from ? Safely(-1, [&] { return lm64::ShareDatabase(*c, *from); }) : -1;
    }
    if (c && param == LM64_PARAM_RULE_DETAILS) {
        if (!value)
            return -1;
        c->ruleDetails = *static_cast<const int*>(value) != 0;
        return 0;
    }
    return c ? Real()->setparam(c->inner, param, value) : -1;
}

LM64_EXPORT int magic_getparam(void* cookie, int param, void* value)
{
    Cookie* c = AsCookie(cookie);
    if (c && param == LM64_PARAM_LIBMAGIC_CALLS) {
        if (!value)
            return -1;
        *static_cast<size_t*>(value) = c->libmagicCalls;
        return 0;
    }
// A test build leaves the parameter out, and then fails the call as libmagic fails a parameter
// it does not know.
#ifndef LM64_WITHOUT_OPENED_DESCRIPTOR
    if (c && param == LM64_PARAM_OPENED_DESCRIPTOR) {
        if (!value)
            return -1;
        *static_cast<int*>(value) = std::exchange(c->opened, -1);
        return 0;
    }
#endif
    return c ? Real()->getparam(c->inner, param, value) : -1;
}

LM64_EXPORT int magic_get_extended_results(void* cookie, MagicExtendedResults* results)
{
    Cookie* c = AsCookie(cookie);
    if (!c || !results)
        return -1;
    *results = MagicExtendedResults{};
    // Having no valid identification is not a failure: the call returns 0 with valid left unset,
    // as after an item that could not be opened.
    if (!c->valid)
        return 0;
    results->valid = 1;
    results->match_count = static_cast<uint32_t>(c->matches.size());
    // The matches and the encoding strings are lent, not copied: they point into the cookie and
    // hold until its next identification or its closing.
    results->matches = c->matches.data();
    results->encoding1 = c->text.mimeEncoding.c_str();
    results->encoding2 = c->text.charset.c_str();
    results->encoding3 = c->text.terminators.c_str();
    return 0;
}

LM64_EXPORT const char* magic_interface(void* cookie, const MagicStreamInterface* stream)
{
    // Only the pointers are checked here; IdentifyStream itself refuses a stream that lacks a read
    // or size function and records an error text.
    if (!cookie || !stream)
        return nullptr;
    return Safely<const char*>(nullptr, [&] { return lm64::IdentifyStream(*AsCookie(cookie), *stream); });
}

LM64_EXPORT int magic_list_extended(void* cookie, const char* path, const MagicListCallback* callback)
{
    // The entry function is required, so a callback without one is refused before any database is
    // touched.
    if (!cookie || !callback || !callback->entry)
        return -1;
    FaultOnText(path);
    return Safely(-1, [&] { return lm64::ListDatabase(*AsCookie(cookie), path, *callback); });
}
