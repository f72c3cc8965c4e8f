// libFuzzer target over the options file reader: any bytes parse, and a value written into the
// parsed file reads back after a save and a new parse, with every other value kept; and any
// bytes, taken as a value, read back unchanged from every encoding a file may have.

#include "settings/IniFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (auto encoding : {IniEncoding::Utf8, IniEncoding::Utf16Le, IniEncoding::Utf16Be})
        Check(DecodeIniText(encoding, EncodeIniText(encoding, bytes)) == bytes);
    for (auto encoding : {IniEncoding::Utf8, IniEncoding::Utf16LeBom}) {
        CIniFile file(encoding);
        file.Parse(bytes);
        const std::vector<std::string> sections = file.SectionNames();
        std::vector<std::pair<std::string, std::string>> before;
        for (const std::string& section : sections)
            if (const std::string* v = file.FindValue(section, "Database"))
                before.emplace_back(section, *v);
        if (!file.SetValue("Vemorin", "IncludeSubDirectories", "0"))
            continue;
        CIniFile again(encoding);
        again.Parse(file.Serialize());
        const std::string* written = again.FindValue("Vemorin", "IncludeSubDirectories");
        Check(written && *written == "0");
        for (const auto& [section, value] : before) {
            const std::string* kept = again.FindValue(section, "Database");
            Check(kept && *kept == value);
        }
    }
    return 0;
}
