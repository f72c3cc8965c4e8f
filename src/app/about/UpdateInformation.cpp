/*
 * Reads the downloaded update information, compares its version with the program's own and words
 * the question for the user. The body is searched for plain tags rather than parsed as XML: the
 * version element is required and must be well formed, the change element is optional. Element
 * values are views into the body until they are converted to UTF-8 strings. The own version is
 * scanned leniently with missing parts as 0, while the published one is parsed strictly and
 * remembers how many fields it gave, which decides how far the comparison goes.
 */
#include "app/about/UpdateInformation.h"

#include "support/Text.h"

#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

constexpr std::string_view kWhiteSpace = " \t\r\n";
// Version data carry four parts; the fourth is never compared.
constexpr int kMostVersionFields = 4;

// Maps a to z only and leaves bytes above 0x7F alone, so the result does not depend on the locale.
char UpperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The first position of needle in text, ASCII letters compared ignoring case.
std::size_t FindNoCase(std::string_view text, std::string_view needle)
{
    if (needle.size() > text.size())
        return std::string_view::npos;
    for (std::size_t at = 0; at + needle.size() <= text.size(); ++at) {
        std::size_t i = 0;
        while (i < needle.size() && UpperAscii(text[at + i]) == UpperAscii(needle[i]))
            ++i;
        if (i == needle.size())
            return at;
    }
    return std::string_view::npos;
}

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

// Owns one iconv handle and closes it on destruction. Copying is deleted because two owners would
// close the same handle twice.
class CConverter {
public:
    CConverter(const char* to, const char* from) : handle_(iconv_open(to, from)) { }
    ~CConverter()
    {
        if (IsOpen())
            iconv_close(handle_);
    }
    CConverter(const CConverter&) = delete;
    CConverter& operator=(const CConverter&) = delete;

    // iconv_open reports failure as the value -1, not as null.
    bool IsOpen() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() const { return handle_; }

private:
    iconv_t handle_;
};

// Windows-1252 through the C library's converter. The five bytes the code page leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) become U+FFFD, and so does every byte above 0x7F where the
// converter is missing from the system.
std::string Windows1252ToUtf8(std::string_view text)
{
    std::string converted;
    const CConverter converter("UTF-8", "WINDOWS-1252");
    if (!converter.IsOpen()) {
        for (unsigned char c : text)
            text::AppendUtf8(converted, c < 0x80 ? c : text::kReplacementCharacter);
        return converted;
    }
    // No byte takes more than three in UTF-8, U+FFFD included: the output never runs short.
    converted.resize(text.size() * kReplacementUtf8.size());
    // iconv takes a pointer to non-const input although it does not change the bytes.
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* out = converted.data();
    std::size_t outLeft = converted.size();
    // On a byte it cannot convert, iconv stops with in at that byte and everything before it
    // written. The loop writes U+FFFD, steps over the byte and resumes: "a", 0x81, "b" becomes 5
    // bytes of the 9 reserved.
    while (inLeft > 0 && iconv(converter.Get(), &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1)) {
        kReplacementUtf8.copy(out, kReplacementUtf8.size());
        out += kReplacementUtf8.size();
        outLeft -= kReplacementUtf8.size();
        ++in;
        --inLeft;
    }
    converted.resize(static_cast<std::size_t>(out - converted.data()));
    return converted;
}

} // namespace

// Finds the first opening and the first closing tag separately, without regard to nesting or
// attributes. On success value points into text, so it is valid only as long as the text is, and
// next is the offset just past the element. On failure both are left unchanged.
int FindXmlElement(std::string_view text, std::string_view name, std::string_view& value, std::size_t& next)
{
    if (text.empty())
        return 0;
    const std::string open = "<" + std::string(name) + ">";
    const std::string close = "</" + std::string(name) + ">";
    const std::size_t opening = FindNoCase(text, open);
    const std::size_t closing = FindNoCase(text, close);
    if (opening != std::string_view::npos && closing != std::string_view::npos) {
        const std::size_t start = opening + open.size();
        // The first closing tag stands before the end of the opening one, so there is no content
        // to take.
        if (closing < start)
            return 0;
        value = text.substr(start, closing - start);
        next = closing + close.size();
        return 1;
    }
    // A single tag without its partner is malformed, and the self-closing form is not tried.
    if (opening != std::string_view::npos || closing != std::string_view::npos)
        return 0;
    const std::string empty = "<" + std::string(name) + " />";
    const std::size_t tag = FindNoCase(text, empty);
    if (tag == std::string_view::npos)
        return 0;
    // An empty view that still points into text.
    value = text.substr(tag, 0);
    next = tag + empty.size();
    return 1;
}

PublishedVersion ParsePublishedVersion(std::string_view content)
{
    PublishedVersion version;
    const std::size_t first = content.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos) {
        // An empty content has always counted as three fields of 0.
        version.fields = 3;
        version.valid = true;
        return version;
    }
    // White space is dropped at both ends only; a space inside the number fails below.
    content = content.substr(first, content.find_last_not_of(kWhiteSpace) - first + 1);
    int given = 0;
    for (std::size_t at = 0;; ++at) {
        uint64_t value = 0;
        const std::size_t start = at;
        for (; at < content.size() && content[at] >= '0' && content[at] <= '9'; ++at) {
            value = value * 10 + static_cast<unsigned>(content[at] - '0');
            // Tested after every digit, so value is at most UINT32_MAX before the next
            // multiplication and cannot overflow 64 bits.
            if (value > UINT32_MAX)
                return PublishedVersion();
        }
        // The second test rejects a fifth field.
        if (at == start || given == kMostVersionFields)
            return PublishedVersion();
        // A fourth field must be well formed too, but its value is dropped.
        if (given < 3)
            version.part[given] = static_cast<unsigned>(value);
        ++given;
        if (at == content.size())
            break;
        if (content[at] != '.')
            return PublishedVersion();
    }
    version.fields = given < 3 ? given : 3;
    version.valid = true;
    return version;
}

UpdateInformation ReadUpdateInformation(std::string_view body)
{
    UpdateInformation information;
    std::string_view version;
    std::size_t next = 0;
    // Both searches start at the beginning of the body, so the two elements may come in either
    // order.
    if (!FindXmlElement(body, kVersionElement, version, next))
        return information;
    information.version = ParsePublishedVersion(version);
    if (!information.version.valid)
        return information;
    information.versionText = UpdateTextToUtf8(version);
    std::string_view changes;
    if (FindXmlElement(body, kChangeElement, changes, next))
        information.changeText = UpdateTextToUtf8(changes);
    return information;
}

void ParseOwnVersion(const std::string& shortVersion, unsigned part[3])
{
    // sscanf leaves parts it does not reach untouched, so they must be 0 beforehand: "7.2" gives
    // 7, 2, 0.
    part[0] = part[1] = part[2] = 0;
    std::sscanf(shortVersion.c_str(), "%u.%u.%u", &part[0], &part[1], &part[2]);
}

// Compares from the first part down, and a later part counts only if the earlier ones are equal
// and the published version gave it. Against an own 1.4.2, "1.5" and "1.4.3" are newer, while
// "1.4" is not.
bool IsNewerVersion(const unsigned own[3], const PublishedVersion& published)
{
    const unsigned* remote = published.part;
    if (own[0] < remote[0])
        return true;
    if (own[0] == remote[0] && published.fields > 1 && own[1] < remote[1])
        return true;
    return own[0] == remote[0] && own[1] == remote[1] && published.fields > 2 && own[2] < remote[2];
}

std::string NewVersionQuestion(std::string_view versionText, std::string_view changeText)
{
    std::string question = "A new version (" + std::string(versionText) + ") is available\r\n";
    if (!changeText.empty())
        question += "Changes : " + std::string(changeText) + "\r\n";
    question += "\r\nDo you want to download new version now ?";
    return question;
}

std::string UpdateTextToUtf8(std::string_view text)
{
    // Valid UTF-8, plain ASCII included, passes unchanged. Otherwise the whole text is taken as
    // Windows-1252: "caf" followed by the single byte 0xE9 is not valid UTF-8, and that byte
    // becomes 0xC3 0xA9.
    if (text::IsValidUtf8(text))
        return std::string(text);
    return Windows1252ToUtf8(text);
}
