#pragma once
// The cookie our exports hand out: libmagic's own cookie, the caller's flags, the tagged
// database and the results of the last identification, which live until the next one.

#include "Database.h"
#include "Rules.h"
#include "TextClass.h"
#include "lib_magic64.h"

#include <memory>
#include <string>
#include <vector>

namespace lm64 {

struct Cookie {
    Cookie() = default;
    ~Cookie();
    Cookie(const Cookie&) = delete;
    Cookie& operator=(const Cookie&) = delete;

    void* inner = nullptr;
    int flags = 0;
    bool ruleDetails = true; // LM64_PARAM_RULE_DETAILS, for the next load
    std::shared_ptr<const Database> db;
    std::shared_ptr<const RuleIndex> rules; // of db; null when not known

    std::string answer;
    std::string error; // set when a failure happened outside libmagic
    bool valid = false;
    std::vector<MagicMatchEntry> matches;
    std::vector<std::string> descriptions;
    TextClass text;
    std::vector<unsigned char> head; // the start of the file, for the text test
    std::vector<uint32_t> decoded; // its characters, as the text test decodes them
    size_t libmagicCalls = 0; // identifications handed to libmagic, for LM64_PARAM_LIBMAGIC_CALLS
    int opened = -1; // the regular file the last path identification read, for LM64_PARAM_OPENED_DESCRIPTOR

    // Forgets the last identification: its results, and the file it read, which is closed.
    void Reset();
};

// Identifications. Each returns the plain answer (owned by the cookie) or null on failure.
const char* IdentifyPath(Cookie& cookie, const char* path);
const char* IdentifyDescriptor(Cookie& cookie, int fd);
const char* IdentifyBuffer(Cookie& cookie, const void* data, size_t size);
const char* IdentifyStream(Cookie& cookie, const MagicStreamInterface& stream);

int LoadDatabase(Cookie& cookie, const char* path);
int LoadImageBuffers(Cookie& cookie, void** buffers, size_t* sizes, size_t count);
// The database from has loaded, for cookie too: LM64_PARAM_SHARE_DATABASE.
int ShareDatabase(Cookie& cookie, const Cookie& from);
int ListDatabase(Cookie& cookie, const char* path, const MagicListCallback& callback);
// Writes the compiled database beside the source, as "<path>.mgc", whatever the current
// directory (libmagic itself writes "<last name>.mgc" into the current directory).
int CompileBesideSource(Cookie& cookie, const char* path);

} // namespace lm64
