/*
 * Composes the about box's strings from the running program's version data and the build settings.
 * The title needs both the product name and the product version, so it is all or nothing. The link
 * control reports an id from the markup, which is then turned into the address to open.
 */
#include "app/about/AboutText.h"

#include "platform/ModuleLoader.h"
#include "support/BuildSettings.h"
#include "support/Text.h"
#include "support/VersionInfo.h"

namespace {
// The title lived in a buffer of 260 characters.
constexpr std::size_t kTitleCharacters = 259;
constexpr std::size_t kVersionSize = 260;
} // namespace

std::string AboutTitle()
{
    CVersionInfo info;
    std::string product;
    std::string productVersion;
    if (!info.Load(platform::ExecutablePath()) || !info.QueryString("ProductName", product) ||
        !info.QueryString("ProductVersion", productVersion))
        return std::string();
    std::string version;
    ShortVersion(productVersion, version, kVersionSize);
    return std::string(text::CutToCharacters(product + " v" + version, kTitleCharacters));
}

std::string AboutLinkMarkup()
{
    std::string markup = "For more information, see the <a id=\"IdHomePage\">project homepage</a>\r\n";
    markup += "Author : " VEMORIN_MAKER_NAME "\r\n";
    markup += "               <a id=\"IdMailto\">" VEMORIN_MAKER_MAIL "</a>\r\n";
    markup += "\r\n";
    markup += "lib_magic Authors :\r\n";
    const std::string credits = VEMORIN_LIBMAGIC_CREDITS;
    // Splits the credits at line feeds and skips empty lines: "A\n\nB" gives two entries. Since
    // start moves one past each end, the last line, with or without a line feed, finishes the
    // loop.
    for (std::size_t start = 0; start <= credits.size();) {
        std::size_t end = credits.find('\n', start);
        if (end == std::string::npos)
            end = credits.size();
        if (end > start)
            markup += "      " + credits.substr(start, end - start) + "\r\n";
        start = end + 1;
    }
    return markup;
}

std::string AboutLinkTarget(const std::string& linkId)
{
    if (linkId == kHomePageLinkId)
        return VEMORIN_HOMEPAGE;
    return "mailto:" VEMORIN_MAKER_MAIL;
}
