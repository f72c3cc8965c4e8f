#include "support/ErrorReport.h"

#include "support/Text.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {
// The longest error text, in characters (code points).
constexpr size_t kErrorTextCharacters = 511;

const char* SystemText(uint32_t code)
{
    if (code > static_cast<uint32_t>(INT_MAX))
        return nullptr;
    // strerror invents "Unknown error N" for codes it does not know; the description table does
    // not, which tells a known code from an unknown one.
    return strerrordesc_np(static_cast<int>(code));
}
} // namespace

std::string ErrorCodeText(const std::string& prefix, uint32_t code)
{
    const char* system = SystemText(code);
    if (!system) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, " Error 0x%08X", code);
        return std::string(text::CutToCharacters(prefix + suffix, kErrorTextCharacters));
    }
    return std::string(text::CutToCharacters(prefix + "\r\n" + system, kErrorTextCharacters));
}

int ShowErrorBox(PromptOwner owner, const std::string& text)
{
    return CPrompt::Current().MessageBox(owner, text, "Error", MessageError);
}

int ReportLastError(const std::string& prefix, PromptOwner owner)
{
    uint32_t code = static_cast<uint32_t>(errno);
    return ShowErrorBox(owner, ErrorCodeText(prefix, code));
}

int ReportErrorCode(const std::string& prefix, uint32_t code)
{
    return ShowErrorBox(nullptr, ErrorCodeText(prefix, code));
}
