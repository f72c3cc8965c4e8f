/*
 * Keeps one copy of each distinct name under a lock, so equal names always give the same pointer.
 */
#include "engine/SourceNames.h"

#include <mutex>
#include <set>
#include <string>

const char* InternSourceName(const char* name)
{
    if (!name)
        return nullptr;
    static std::mutex lock;
    static std::set<std::string, std::less<>> names; // nodes never move
    std::lock_guard<std::mutex> guard(lock);
    return names.emplace(name).first->c_str();
}
