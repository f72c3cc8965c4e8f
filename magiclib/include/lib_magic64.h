/* lib_magic64: the program's magic library. libmagic's standard interface plus three
 * extended operations (extended results, stream identification, extended listing).
 * The record layouts below are fixed: the program reads them at these offsets. */
#ifndef LIB_MAGIC64_H
#define LIB_MAGIC64_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Flags the program relies on; the values are libmagic's. */
#define LM64_CONTINUE 0x0000020 /* go on after the first match */
#define LM64_RAW 0x0000100 /* leave unprintable characters as they are */
#define LM64_PARAM_BYTES_MAX 6 /* magic_getparam: the bytes of an item libmagic looks at (a size_t) */

/* A parameter of magic_getparam that is not libmagic's: the identification calls this cookie has
 * made into libmagic since it was opened (a size_t), to tell what an answer costs. */
#define LM64_PARAM_LIBMAGIC_CALLS 0x4C4D0001
/* A parameter of magic_setparam that is not libmagic's: value points at another cookie, whose
 * loaded database this cookie then uses as if it had loaded the same path, sharing its memory
 * and reading no file. -1 when that cookie has no database. Engines that work side by side thus
 * answer from one and the same database, even if its files change meanwhile. */
#define LM64_PARAM_SHARE_DATABASE 0x4C4D0002
/* A parameter of magic_getparam that is not libmagic's: value points at an int that receives the
 * descriptor (close-on-exec) of the regular file that the cookie's last identification of a path
 * read, so that the caller reads that very file on without opening its name, which may name a
 * FIFO or another file by then. The descriptor is handed over: the caller closes it, and the
 * cookie holds the file no more. -1 when that identification read no regular file, the last
 * identification was not of a path, or its file was handed over already. A file nobody takes is
 * held open until the cookie's next identification, check or listing, or its close. */
#define LM64_PARAM_OPENED_DESCRIPTOR 0x4C4D0003
/* A parameter of magic_setparam that is not libmagic's: value points at an int, 0 when the caller
 * reads no rule's source file, line or strength from the extended results (1 by default). Set
 * before magic_load, it spares the load libmagic's listing of the database and the reading of
 * its sources: the matches then carry origin and compiled line only, strength 0, no source
 * file. Every description, MIME type and extension stays the same. */
#define LM64_PARAM_RULE_DETAILS 0x4C4D0004

typedef struct MagicStreamInterface {
    void* context;
    /* Reads up to count bytes at offset into buffer: bytes read, 0 at the end, -1 on error. */
    int64_t (*read)(void* context, void* buffer, uint64_t count, uint64_t offset);
    uint64_t (*size)(void* context);
} MagicStreamInterface;

/* Where the description of a match came from (MagicMatchEntry.origin). */
#define LM64_ORIGIN_UNKNOWN 0 /* printed by the database, but by which rule is not known for certain */
#define LM64_ORIGIN_RULE 1 /* the rule at source_line of source_file (null for a database read compiled) */
/* no rule printed it: one of libmagic's built-in tests (text, JSON, CSV...), or its answer from the
 * file's status ("empty", "directory"...) */
#define LM64_ORIGIN_BUILTIN 2

typedef struct MagicMatchEntry {
    char mime_type[128];
    char extensions[128];
    /* The rule whose entry printed the start of the description. These fields take the first
     * 24 of what were 64 reserved bytes, so that the record keeps its size and offsets. */
    uint64_t strength; /* the strength libmagic ranked the rule with, as its listing shows; for an
                          entry of a named block, that of the rule that used it; 0: not known */
    const char* source_file; /* the magic source file holding the entry; null only when the
                                database was read compiled, without its sources */
    uint32_t source_line; /* the line of the entry that printed (in source_file); 0 when none */
    uint32_t origin; /* LM64_ORIGIN_* */
    unsigned char reserved1[40];
    const char* description; /* may be null */
    unsigned char reserved2[8];
} MagicMatchEntry;

typedef struct MagicExtendedResults {
    uint32_t valid; /* non-zero: the record holds results */
    uint32_t match_count;
    MagicMatchEntry* matches;
    unsigned char reserved[8];
    const char* encoding2; /* character set as the text test names it: "ASCII", "UTF-8", ... */
    const char* encoding3; /* line terminators: "LF", "CRLF", "CR", ... */
    const char* encoding1; /* MIME encoding: "us-ascii", "utf-8", "binary", ... */
} MagicExtendedResults;

typedef struct MagicListEntry {
    uint64_t strength;
    const char* description;
    const char* mime_type;
    const char* extensions;
    unsigned char reserved[8];
    uint32_t kind; /* 0 binary, 1 text */
    uint32_t line;
    const char* source_file; /* null unless the database is a folder of sources */
} MagicListEntry;

typedef struct MagicListCallback {
    void* context;
    void (*entry)(void* context, const MagicListEntry* entry);
} MagicListCallback;

#ifdef __cplusplus
static_assert(sizeof(MagicStreamInterface) == 24, "stream interface layout");
static_assert(sizeof(MagicMatchEntry) == 336, "match entry layout");
static_assert(offsetof(MagicMatchEntry, extensions) == 128, "match entry layout");
static_assert(offsetof(MagicMatchEntry, description) == 320, "match entry layout");
static_assert(offsetof(MagicMatchEntry, strength) == 256, "match entry layout");
static_assert(offsetof(MagicMatchEntry, source_file) == 264, "match entry layout");
static_assert(offsetof(MagicMatchEntry, source_line) == 272, "match entry layout");
static_assert(offsetof(MagicMatchEntry, origin) == 276, "match entry layout");
static_assert(sizeof(MagicExtendedResults) == 48, "extended results layout");
static_assert(offsetof(MagicExtendedResults, matches) == 8, "extended results layout");
static_assert(offsetof(MagicExtendedResults, encoding2) == 24, "extended results layout");
static_assert(offsetof(MagicExtendedResults, encoding3) == 32, "extended results layout");
static_assert(offsetof(MagicExtendedResults, encoding1) == 40, "extended results layout");
static_assert(offsetof(MagicListEntry, description) == 8, "list entry layout");
static_assert(offsetof(MagicListEntry, kind) == 40, "list entry layout");
static_assert(offsetof(MagicListEntry, line) == 44, "list entry layout");
static_assert(offsetof(MagicListEntry, source_file) == 48, "list entry layout");
static_assert(sizeof(MagicListCallback) == 16, "list callback layout");
#endif

/* Entry-point types, in the order the program resolves them. The cookie is opaque. */
typedef void* lm64_cookie;
typedef lm64_cookie (*lm64_open_fn)(int flags);
typedef void (*lm64_close_fn)(lm64_cookie);
typedef const char* (*lm64_getpath_fn)(const char* magicfile, int action);
typedef const char* (*lm64_file_fn)(lm64_cookie, const char* path);
typedef const char* (*lm64_descriptor_fn)(lm64_cookie, int fd);
typedef const char* (*lm64_buffer_fn)(lm64_cookie, const void* buffer, size_t length);
typedef const char* (*lm64_error_fn)(lm64_cookie);
typedef int (*lm64_getflags_fn)(lm64_cookie);
typedef int (*lm64_setflags_fn)(lm64_cookie, int flags);
typedef int (*lm64_version_fn)(void);
typedef int (*lm64_load_fn)(lm64_cookie, const char* path);
typedef int (*lm64_load_buffers_fn)(lm64_cookie, void** buffers, size_t* sizes, size_t count);
typedef int (*lm64_compile_fn)(lm64_cookie, const char* path);
typedef int (*lm64_check_fn)(lm64_cookie, const char* path);
typedef int (*lm64_list_fn)(lm64_cookie, const char* path);
typedef int (*lm64_errno_fn)(lm64_cookie);
typedef int (*lm64_setparam_fn)(lm64_cookie, int param, const void* value);
typedef int (*lm64_getparam_fn)(lm64_cookie, int param, void* value);
typedef int (*lm64_get_extended_results_fn)(lm64_cookie, MagicExtendedResults* results);
typedef const char* (*lm64_interface_fn)(lm64_cookie, const MagicStreamInterface* stream);
typedef int (*lm64_list_extended_fn)(lm64_cookie, const char* path, const MagicListCallback* callback);

#ifdef __cplusplus
}
#endif
#endif
