/*
 * Opens libmagic and fills one table of function pointers, through which the rest of the library
 * calls it. The first call of Real() does the work, with ResolveAll looking up each name. The
 * outcome is kept either way, so a failed load is not tried again.
 */
#include "RealMagic.h"

#include <dlfcn.h>
#include <magic.h>

#include <mutex>

namespace lm64 {

static_assert(kMimeType == MAGIC_MIME_TYPE && kContinue == MAGIC_CONTINUE && kRaw == MAGIC_RAW);
static_assert(kMimeEncoding == MAGIC_MIME_ENCODING && kExtension == MAGIC_EXTENSION);
// kApple has no check of its own; it is covered here as a part of kNoDescription.
static_assert(kNoDescription == MAGIC_NODESC && kSymlink == MAGIC_SYMLINK);
static_assert(kOnlyTextTests ==
              (MAGIC_NO_CHECK_COMPRESS | MAGIC_NO_CHECK_TAR | MAGIC_NO_CHECK_SOFT | MAGIC_NO_CHECK_APPTYPE |
               MAGIC_NO_CHECK_ELF | MAGIC_NO_CHECK_CDF | MAGIC_NO_CHECK_CSV | MAGIC_NO_CHECK_JSON));
static_assert(kTextTestChangers == (MAGIC_DEBUG | MAGIC_NO_CHECK_TEXT | MAGIC_NO_CHECK_ENCODING));
static_assert(kParamBytesMax == MAGIC_PARAM_BYTES_MAX && kParamEncodingMax == MAGIC_PARAM_ENCODING_MAX);

namespace {

// T comes from the field passed as slot, so the symbol is cast to that field's type. The compiler
// cannot tell whether name belongs to that field: the pairs below must be kept right by hand.
template <typename T>
bool Resolve(void* handle, const char* name, T& slot)
{
    slot = reinterpret_cast<T>(dlsym(handle, name));
    return slot != nullptr;
}

// Stops at the first name not found and leaves the later fields null, so a table may be used only
// when this returns true.
bool ResolveAll(void* h, RealMagic& m)
{
    return Resolve(h, "magic_open", m.open) && Resolve(h, "magic_close", m.close) &&
           Resolve(h, "magic_getpath", m.getpath) && Resolve(h, "magic_file", m.file) &&
           Resolve(h, "magic_descriptor", m.descriptor) && Resolve(h, "magic_buffer", m.buffer) &&
           Resolve(h, "magic_error", m.error) && Resolve(h, "magic_getflags", m.getflags) &&
           Resolve(h, "magic_setflags", m.setflags) && Resolve(h, "magic_version", m.version) &&
           Resolve(h, "magic_load", m.load) && Resolve(h, "magic_load_buffers", m.load_buffers) &&
           Resolve(h, "magic_compile", m.compile) && Resolve(h, "magic_check", m.check) &&
           Resolve(h, "magic_list", m.list) && Resolve(h, "magic_errno", m.errnum) &&
           Resolve(h, "magic_setparam", m.setparam) && Resolve(h, "magic_getparam", m.getparam);
}

} // namespace

const RealMagic* Real()
{
    static RealMagic functions;
    static bool ok = false;
    static std::once_flag once;
    // Threads that arrive during the first call wait here until it ends, so ok and the table can
    // be read below without a lock.
    std::call_once(once, [] {
        // libmagic calls some of its own exports (magic_setflags, magic_file) through its PLT,
        // so this library must itself be opened RTLD_LOCAL, never linked into a program:
        // otherwise those calls would land in our exports with libmagic's cookie.
        void* handle = dlopen(LM64_LIBMAGIC_SONAME, RTLD_NOW | RTLD_LOCAL);
        // The handle is not closed, which keeps the pointers valid after this returns.
        ok = handle != nullptr && ResolveAll(handle, functions);
    });
    return ok ? &functions : nullptr;
}

} // namespace lm64
