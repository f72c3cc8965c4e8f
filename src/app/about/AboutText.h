#pragma once
// What the about box says: its title line and the text of its link control, in the link
// control's own markup (lines separated by "\r\n", links written <a id="...">text</a>).

#include <string>

inline constexpr const char* kHomePageLinkId = "IdHomePage";
inline constexpr const char* kMailLinkId = "IdMailto";

// "<ProductName> v<short ProductVersion>" of the running program; empty when its version data
// cannot be read.
std::string AboutTitle();

// The homepage link, the maker with the mail link below, and the magic library's authors.
std::string AboutLinkMarkup();

// What a link opens: the homepage for kHomePageLinkId, the maker's "mailto:" address for any
// other id.
std::string AboutLinkTarget(const std::string& linkId);
