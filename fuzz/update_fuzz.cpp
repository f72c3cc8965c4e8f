// libFuzzer target over the reading of the update answer: any body reads without fault; a
// version taken as valid is one to four dotted decimal fields that fit 32 bits, and reads back
// the same from its own digits; every text for the question is valid UTF-8; and an element
// found lies inside the body.

#include "app/about/UpdateInformation.h"
#include "support/Text.h"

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

void CheckVersion(std::string_view content, const PublishedVersion& version)
{
    if (!version.valid)
        return;
    Check(version.fields >= 0 && version.fields <= 3);
    std::string digits;
    int dots = 0;
    for (char c : content) {
        Check((c >= '0' && c <= '9') || c == '.' || c == ' ' || c == '\t' || c == '\r' || c == '\n');
        dots += c == '.';
    }
    Check(dots <= 3);
    // The fields given, written plainly, read back to the same version.
    for (int i = 0; i < version.fields; ++i)
        digits += (i ? "." : "") + std::to_string(version.part[i]);
    const PublishedVersion again = ParsePublishedVersion(digits);
    Check(again.valid);
    if (!digits.empty()) {
        Check(again.fields == version.fields);
        for (int i = 0; i < version.fields; ++i)
            Check(again.part[i] == version.part[i]);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    CheckVersion(body, ParsePublishedVersion(body));

    std::string_view value;
    std::size_t next = 0;
    if (FindXmlElement(body, kVersionElement, value, next)) {
        Check(value.data() >= body.data() && value.data() + value.size() <= body.data() + body.size());
        Check(next <= body.size());
    }
    const UpdateInformation information = ReadUpdateInformation(body);
    CheckVersion(information.versionText, information.version);
    Check(text::IsValidUtf8(information.versionText) && text::IsValidUtf8(information.changeText));
    if (information.version.valid)
        Check(text::IsValidUtf8(NewVersionQuestion(information.versionText, information.changeText)));
    Check(text::IsValidUtf8(UpdateTextToUtf8(body)));
    return 0;
}
