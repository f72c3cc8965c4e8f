#include "AssembledAnswer.h"

#include "Printable.h"

#include <cstddef>
#include <cstring>

namespace lm64 {
namespace {

// libmagic 5.x: struct magic_set begins with its two entry lists and its continuation state,
// then its output: the buffer, the buffer's length and the printable copy.
struct Output {
    char* buffer;
    size_t length;
    char* printable;
};
constexpr size_t kOutputOffset = 2 * sizeof(void*) + sizeof(size_t) + sizeof(void*);

} // namespace

std::optional<std::string> AssembledAnswer(void* inner, const char* answer)
{
    if (!inner || !answer)
        return std::nullopt;
    Output output{};
    std::memcpy(&output, static_cast<const char*>(inner) + kOutputOffset, sizeof output);
    if (output.printable != answer || !output.buffer || output.buffer == answer)
        return std::nullopt;
    // libmagic may cut a trailing separator off the buffer without changing its length.
    std::string assembled(output.buffer, strnlen(output.buffer, output.length));
    if (Printable(assembled) != answer)
        return std::nullopt;
    return assembled;
}

} // namespace lm64
