// A magic library that lacks magic_list_extended, the last of the 21 exports: the engine must
// refuse it. The other 20 exist and do nothing.

#include "lib_magic64.h"

// C linkage keeps each name unmangled, so a lookup by plain name finds it; default visibility
// keeps it exported even when the build hides symbols by default.
#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT void* magic_open(int)
{
    // In libmagic a null handle means that opening failed, so no caller gets a usable cookie from
    // this stub.
    return nullptr;
}
EXPORT void magic_close(void*)
{ }
EXPORT const char* magic_getpath(const char*, int)
{
    return nullptr;
}
EXPORT const char* magic_file(void*, const char*)
{
    return nullptr;
}
EXPORT const char* magic_descriptor(void*, int)
{
    return nullptr;
}
EXPORT const char* magic_buffer(void*, const void*, size_t)
{
    return nullptr;
}
EXPORT const char* magic_error(void*)
{
    return nullptr;
}
EXPORT int magic_getflags(void*)
{
    return -1;
}
EXPORT int magic_setflags(void*, int)
{
    return -1;
}
EXPORT int magic_version(void)
{
    return 0;
}
EXPORT int magic_load(void*, const char*)
{
    // Loading reports failure, as -1 does in libmagic, whatever path is given.
    return -1;
}
EXPORT int magic_load_buffers(void*, void**, size_t*, size_t)
{
    return -1;
}
EXPORT int magic_compile(void*, const char*)
{
    return -1;
}
EXPORT int magic_check(void*, const char*)
{
    return -1;
}
EXPORT int magic_list(void*, const char*)
{
    return -1;
}
EXPORT int magic_errno(void*)
{
    // Zero means no error in libmagic, even after the stubs that return -1, since no state is kept
    // between calls.
    return 0;
}
EXPORT int magic_setparam(void*, int, const void*)
{
    return -1;
}
EXPORT int magic_getparam(void*, int, void*)
{
    return -1;
}
EXPORT int magic_get_extended_results(void*, MagicExtendedResults*)
{
    return -1;
}
EXPORT const char* magic_interface(void*, const MagicStreamInterface*)
{
    return nullptr;
}
