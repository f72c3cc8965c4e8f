#pragma once
// Debian's libmagic, opened at run time. Our library exports the same names as libmagic,
// so it cannot link against it: calls inside this library would bind to our own exports.

#include "lib_magic64.h"

namespace lm64 {

// libmagic's flag and parameter values (checked against <magic.h> in RealMagic.cpp).
enum : int {
    kMimeType = 0x10,
    kContinue = 0x20,
    kRaw = 0x100,
    kMimeEncoding = 0x400,
    kExtension = 0x1000000,
    kApple = 0x800,
    kSymlink = 0x2,
    kNoDescription = kExtension | kMimeType | kMimeEncoding | kApple,
    // Everything but the text and encoding tests: what the encoding pass runs.
    kOnlyTextTests = 0x1000 | 0x2000 | 0x4000 | 0x8000 | 0x10000 | 0x40000 | 0x80000 | 0x400000,
    // Flags that change what libmagic's text test says: debugging, no text test, no encoding test.
    kTextTestChangers = 0x1 | 0x20000 | 0x200000,
    kParamBytesMax = 6,
    kParamEncodingMax = 7,
};

struct RealMagic {
    lm64_open_fn open = nullptr;
    lm64_close_fn close = nullptr;
    lm64_getpath_fn getpath = nullptr;
    lm64_file_fn file = nullptr;
    lm64_descriptor_fn descriptor = nullptr;
    lm64_buffer_fn buffer = nullptr;
    lm64_error_fn error = nullptr;
    lm64_getflags_fn getflags = nullptr;
    lm64_setflags_fn setflags = nullptr;
    lm64_version_fn version = nullptr;
    lm64_load_fn load = nullptr;
    lm64_load_buffers_fn load_buffers = nullptr;
    lm64_compile_fn compile = nullptr;
    lm64_check_fn check = nullptr;
    lm64_list_fn list = nullptr;
    lm64_errno_fn errnum = nullptr;
    lm64_setparam_fn setparam = nullptr;
    lm64_getparam_fn getparam = nullptr;
};

// The resolved functions, or null when libmagic cannot be opened or lacks one of them.
const RealMagic* Real();

} // namespace lm64
