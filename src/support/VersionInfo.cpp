/*
 * Fills a version record from build settings for the running executable and hands out its strings
 * by name; separately, it shortens a version text to its first three parts. QueryString answers
 * only after a successful Load, and a refused Load returns before touching any member, so earlier
 * data stays. ShortVersion needs no object: a comma in the text selects one of two parsers, and
 * the size limit is applied to the result.
 */
#include "support/VersionInfo.h"

#include "platform/ModuleLoader.h"
#include "support/BuildSettings.h"
#include "support/Text.h"

#include <sys/stat.h>

namespace {

std::string Cut(const std::string& value, size_t characters)
{
    return std::string(text::CutToCharacters(value, characters));
}
// U.S. English in UTF-8, the language and code page the texts are written in.
constexpr uint16_t kLanguage = 0x0409;
constexpr uint16_t kCodePage = 65001;
constexpr size_t kStringCharacters = 260;

// Must keep the order of StringIndex: QueryString uses one index for both this table and strings.
const char* const kStringNames[CVersionInfo::StringCount] = {"CompanyName",  "FileDescription", "FileVersion",
                                                             "InternalName", "LegalCopyright",  "OriginalFilename",
                                                             "ProductName",  "ProductVersion"};

bool SameFile(const std::string& a, const std::string& b)
{
    struct stat first { };
    struct stat second { };
    // stat follows symbolic links, and device plus inode identify a file, so links of either kind
    // match; a path that stat cannot examine matches nothing.
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

std::string FileName(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

FixedFileInfo BuiltFixedInfo()
{
    FixedFileInfo info;
    info.signature = kFixedInfoSignature;
    info.structureVersion = 0x00010000;
    info.fileVersionMS = (VEMORIN_VERSION_MAJOR << 16) | VEMORIN_VERSION_MINOR;
    info.fileVersionLS = (VEMORIN_VERSION_PATCH << 16) | VEMORIN_VERSION_TWEAK;
    info.productVersionMS = info.fileVersionMS;
    info.productVersionLS = info.fileVersionLS;
    info.fileFlagsMask = 0x3F;
    info.fileType = 1; // an application
    return info;
}
} // namespace

int CVersionInfo::Load(const std::string& path)
{
    std::string executable = platform::ExecutablePath();
    if (executable.empty() || !SameFile(path, executable))
        return 0;
    language = kLanguage;
    codePage = kCodePage;
    fixedInfo = BuiltFixedInfo();
    // Taken from the executable's own path, not from the argument, which may be a link with
    // another name.
    std::string name = FileName(executable);
    strings[CompanyName] = VEMORIN_COMPANY_NAME;
    strings[FileDescription] = VEMORIN_FILE_DESCRIPTION;
    strings[FileVersion] = VEMORIN_VERSION_TEXT;
    strings[InternalName] = name;
    strings[LegalCopyright] = VEMORIN_LEGAL_COPYRIGHT;
    strings[OriginalFilename] = name;
    strings[ProductName] = VEMORIN_PRODUCT_NAME;
    strings[ProductVersion] = VEMORIN_VERSION_TEXT;
    loaded_ = true;
    return fixedInfo.signature == kFixedInfoSignature ? 1 : 0;
}

int CVersionInfo::QueryString(const std::string& name, std::string& out) const
{
    if (!loaded_)
        return 0;
    for (int i = 0; i < StringCount; ++i) {
        if (name == kStringNames[i]) {
            // Cut by characters, at most 259, so a multi-byte one is never split.
            out = Cut(strings[i], kStringCharacters - 1);
            return 1;
        }
    }
    return 0;
}

namespace {
int ShortDotted(const std::string& text, std::string& out)
{
    size_t dot = std::string::npos;
    for (int i = 0; i < 3; ++i) {
        dot = text.find('.', dot == std::string::npos ? 0 : dot + 1);
        if (dot == std::string::npos) {
            out = text;
            return 0;
        }
    }
    out = text.substr(0, dot);
    return 1;
}

int ShortCommaSeparated(const std::string& text, std::string& out)
{
    out.clear();
    size_t start = 0;
    for (int part = 0; part < 3; ++part) {
        if (start > text.size())
            return 0;
        size_t comma = text.find(',', start);
        if (part > 0)
            out += '.';
        out += text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // The last part needs no comma after it: "1, 2, 3" succeeds, while "1, 2" leaves "1.2" in
        // out and gives 0.
        if (comma == std::string::npos)
            return part == 2 ? 1 : 0;
        start = comma + 1;
        // The resource compiler writes ", "; a comma without its space loses no digit.
        if (start < text.size() && text[start] == ' ')
            ++start;
    }
    return 1;
}
} // namespace

int ShortVersion(const std::string& versionText, std::string& out, size_t outSize)
{
    int result = versionText.find(',') == std::string::npos ? ShortDotted(versionText, out)
                                                            : ShortCommaSeparated(versionText, out);
    // One place is reserved for a terminator: with outSize 4, "1.2.3" becomes "1.2" and the result
    // is 0. Zero is handled apart because outSize - 1 would wrap around.
    if (outSize == 0 || out.size() >= outSize) {
        out = out.substr(0, outSize == 0 ? 0 : outSize - 1);
        return 0;
    }
    return result;
}
