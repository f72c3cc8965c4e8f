#pragma once
// What the magic library made of each distinct resource payload of a job, so that a payload met
// again (the 32-bit and 64-bit builds of one module carry the same resources, installers repeat
// their icons) is counted from the first identification instead of being identified again. The
// answer of the library depends only on the bytes it is given and the options, so a payload is
// kept with its bytes, compared in full: equal bytes, never only an equal hash, give the counts.
// The engines of a job share one memo; it is emptied between jobs, when the database may change.

#include "engine/EngineTypes.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// One call the engine made to its listener while a payload was identified, with what the
// counting reads of it: played back, it counts the payload again as that identification did.
struct PayloadEvent {
    enum Kind : uint8_t { Match, NoMatch, Message };
    Kind kind = Message;
    uint32_t index = 0; // of the match
    std::string mimeType;
    std::string description;
    std::string encoding1;
};

class CResourceMemo {
public:
    // Payloads above this size are not kept: they are rare, and each would hold much memory.
    static constexpr size_t kLargestPayload = 1 << 20;
    // The bytes kept in all; once they are reached, further payloads are identified every time.
    static constexpr size_t kCapacity = 64u << 20;

    // The events recorded for payload under options; false when it was not met before.
    bool Find(std::string_view payload, IdentifyOptions options, std::vector<PayloadEvent>& events) const;
    void Remember(std::string_view payload, IdentifyOptions options, std::vector<PayloadEvent> events);
    void Clear();

private:
    struct Entry {
        IdentifyOptions options;
        std::string payload;
        std::vector<PayloadEvent> events;
    };

    mutable std::mutex lock_;
    std::unordered_multimap<size_t, Entry> entries_; // by the hash of the payload
    size_t bytes_ = 0;
};
