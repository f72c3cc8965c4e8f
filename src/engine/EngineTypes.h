#pragma once
// What the engine identifies and what it hands to its listener.

#include <cstdint>
#include <string>

class CByteStream;
class CMagicEngine;

// One thing to identify. The engine neither copies nor frees it: the caller keeps the item (and
// what it refers to) alive for the call, and for as long as a result row refers to it.
struct AnalysisItem {
    enum Kind : uint32_t { KindPath = 0, KindBuffer = 1, KindStream = 2 };

    uint32_t kind = KindPath;
    // Kind 0: a NUL-terminated path, its bytes as the file system has them. Kind 1: the first
    // byte of the buffer. Kind 2: the CByteStream.
    const void* reference = nullptr;
    // The buffer's length in bytes (kind 1 only).
    int64_t size = 0;

    static AnalysisItem ForPath(const char* path) { return {KindPath, path, 0}; }
    static AnalysisItem ForBuffer(const void* data, int64_t length) { return {KindBuffer, data, length}; }
    static AnalysisItem ForStream(CByteStream* stream) { return {KindStream, stream, 0}; }

    const char* Path() const { return static_cast<const char*>(reference); }
    CByteStream* Stream() const { return static_cast<CByteStream*>(const_cast<void*>(reference)); }
};

// Bits of the options passed with every identification.
enum IdentifyOption : uint32_t {
    // Every match of an item instead of the best one.
    DisplayAllMatch = 0x1,
    // A path's identification keeps the regular file the library read, for
    // CMagicEngine::TakeIdentifiedFile.
    KeepIdentifiedFile = 0x2,
};
using IdentifyOptions = uint32_t;

// Where the description of a match came from.
enum class RuleOrigin : uint32_t {
    Unknown = 0, // printed by the database, but which rule did is not known for certain
    Database = 1, // the rule at sourceLine (of sourceFile, when the database is a folder)
    BuiltIn = 2, // no rule printed it: one of the library's built-in tests (text, JSON, CSV...)
};

// One outcome of an identification. The texts belong to the engine and live only for the
// listener call; the listener may point any of them elsewhere during the call.
struct MatchResult {
    const AnalysisItem* item = nullptr;
    const char* description = nullptr; // may be null
    const char* mimeType = nullptr; // at most 127 bytes; empty when the library gave none
    const char* extensions = nullptr; // at most 127 bytes; empty when none
    const char* encoding1 = nullptr; // MIME encoding ("us-ascii", "binary"); may be null
    const char* encoding2 = nullptr; // character set ("ASCII", "UTF-8"); may be null
    const char* encoding3 = nullptr; // line terminators ("LF", "CRLF"); may be null
    uint32_t matchCount = 0;
    uint32_t multiple = 0; // 1 when matchCount is above 1
    uint32_t index = 0; // zero-based position of this match
    // The rule that printed the start of the description, as the library attributed it.
    RuleOrigin ruleOrigin = RuleOrigin::Unknown;
    const char* sourceFile = nullptr; // the magic source file, null when not known
    uint32_t sourceLine = 0; // the line of the entry that printed; 0 when none
    uint64_t strength = 0; // the strength the rule was ranked with; 0 when not known
};

// One entry of a database listing; the same ownership rule as MatchResult.
struct DatabaseEntry {
    const char* description = nullptr; // may be null
    const char* mimeType = nullptr; // at most 127 bytes; empty when none
    const char* extensions = nullptr; // at most 127 bytes; empty when none
    uint64_t strength = 0;
    const char* kindText = nullptr; // "Binary", "Text", or empty
    const char* sourceFile = nullptr; // may be null
    uint32_t sourceLine = 0;
};

// Receives every outcome of the engine, on the thread that made the request. Calls made from
// inside an identification hold the engine's lock: a listener must not wait for another thread
// that identifies, and an identification it starts itself is refused.
class CMagicEngineListener {
public:
    virtual ~CMagicEngineListener() = default;
    virtual void OnError(CMagicEngine& engine, const std::string& text) = 0;
    virtual void OnWarning(CMagicEngine& engine, const std::string& text) = 0;
    virtual void OnMatch(CMagicEngine& engine, MatchResult& match) = 0;
    // Extended results without any match: only the encoding texts may be set.
    virtual void OnNoMatch(CMagicEngine& engine, MatchResult& match) = 0;
    // The library's plain answer for an item, or the error that replaced it.
    virtual void OnItemMessage(CMagicEngine& engine, const AnalysisItem& item, const std::string& text) = 0;
    virtual void OnDatabaseEntry(CMagicEngine& engine, DatabaseEntry& entry) = 0;
};
