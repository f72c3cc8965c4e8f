/*
 * Replaces $NAME and ${NAME} in a text by the values of the process's environment, in one pass
 * from left to right that does not scan an inserted value again.
 */
#include "platform/Environment.h"

#include <cstdlib>

namespace platform {

namespace {

bool IsNameStart(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsNameCharacter(char c)
{
    return IsNameStart(c) || (c >= '0' && c <= '9');
}

std::size_t NameLength(std::string_view text)
{
    if (text.empty() || !IsNameStart(text[0]))
        return 0;
    std::size_t length = 1;
    while (length < text.size() && IsNameCharacter(text[length]))
        ++length;
    return length;
}

} // namespace

std::string ExpandEnvironmentVariables(std::string_view text)
{
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '$') {
            out += text[i++];
            continue;
        }
        const bool braced = i + 1 < text.size() && text[i + 1] == '{';
        const std::size_t nameStart = i + (braced ? 2 : 1);
        const std::size_t length = NameLength(text.substr(nameStart));
        // For "${HOME}" at i = 0, nameStart is 2, length 4 and end 7, so text[6] must be the
        // closing brace.
        const std::size_t end = nameStart + length + (braced ? 1 : 0);
        const bool complete = length > 0 && (!braced || (end <= text.size() && text[end - 1] == '}'));
        const char* value = complete ? std::getenv(std::string(text.substr(nameStart, length)).c_str()) : nullptr;
        // A malformed reference or an unset variable stays as written: only the "$" is copied
        // here, and the rest follows as plain text.
        if (!value) {
            out += text[i++];
            continue;
        }
        out += value;
        i = end;
    }
    return out;
}

} // namespace platform
