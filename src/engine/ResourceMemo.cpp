/*
 * Keeps identification results by payload and options behind one lock, so that several threads can
 * look up and add entries. The hash only narrows the search; the options and the full bytes
 * decide.
 */
#include "engine/ResourceMemo.h"

#include <functional>

bool CResourceMemo::Find(std::string_view payload, IdentifyOptions options, std::vector<PayloadEvent>& events) const
{
    if (payload.size() > kLargestPayload)
        return false;
    const size_t hash = std::hash<std::string_view>{}(payload);
    std::lock_guard<std::mutex> guard(lock_);
    const auto [first, last] = entries_.equal_range(hash);
    for (auto it = first; it != last; ++it) {
        if (it->second.options == options && it->second.payload == payload) {
            // The events are copied out, so the caller can use them after the lock is released.
            events = it->second.events;
            return true;
        }
    }
    return false;
}

void CResourceMemo::Remember(std::string_view payload, IdentifyOptions options, std::vector<PayloadEvent> events)
{
    if (payload.size() > kLargestPayload)
        return;
    const size_t hash = std::hash<std::string_view>{}(payload);
    std::lock_guard<std::mutex> guard(lock_);
    // Nothing is evicted: a payload that does not fit is skipped, while a smaller one may still
    // enter. Only payload bytes count here, not the events.
    if (bytes_ + payload.size() > kCapacity)
        return;
    // Two engines may have identified the same payload at once; one entry is enough.
    const auto [first, last] = entries_.equal_range(hash);
    for (auto it = first; it != last; ++it)
        if (it->second.options == options && it->second.payload == payload)
            return;
    bytes_ += payload.size();
    entries_.emplace(hash, Entry{options, std::string(payload), std::move(events)});
}

void CResourceMemo::Clear()
{
    std::lock_guard<std::mutex> guard(lock_);
    entries_.clear();
    bytes_ = 0;
}
