// libFuzzer target over the editor of Thunar's uca.xml, which holds the user's own actions:
// removing the program's entry takes out one span and leaves the rest as it was; adding puts
// the entry before the last </actions> (and refuses a text without one); and an entry added
// to a text that holds none comes out again leaving the user's bytes as they were (but the
// line break that adding put before it).
//
// Input: one byte choosing the program's path, then the file's text.

#include "app/ThunarActions.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// after is before with one contiguous span taken out.
bool IsOneSpanLess(const std::string& before, const std::string& after)
{
    if (after.size() > before.size())
        return false;
    std::size_t prefix = 0;
    while (prefix < after.size() && before[prefix] == after[prefix])
        ++prefix;
    std::size_t suffix = 0;
    while (suffix < after.size() - prefix && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    return prefix + suffix == after.size();
}

const char* const kPrograms[] = {"/usr/bin/vemorin", "/opt/a&b/<ve'mo%rin>", "/x/vemorin.exe"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string program = kPrograms[data[0] % 3];
    const std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string id = ThunarActionId(program);
    const std::string element = ThunarActionElement(program, "Open with vemorin");

    const std::string removed = WithoutThunarAction(file, id);
    Check(IsOneSpanLess(file, removed));

    const std::string added = WithThunarAction(removed, element);
    const std::size_t close = removed.rfind("</actions>");
    if (close == std::string::npos) {
        Check(added.empty());
        return 0;
    }
    const bool breakAdded = close > 0 && removed[close - 1] != '\n';
    const std::string expected = removed.substr(0, close) + (breakAdded ? "\n" : "") + element + removed.substr(close);
    Check(added == expected);

    if (WithoutThunarAction(removed, id) != removed)
        return 0; // a second entry of the program's, which the next removal takes first
    const std::string again = WithoutThunarAction(added, id);
    Check(again == (breakAdded ? removed.substr(0, close) + "\n" + removed.substr(close) : removed));
    return 0;
}
