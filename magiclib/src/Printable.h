#pragma once
// libmagic's last step before it hands out an answer without MAGIC_RAW: every character that
// is not printable becomes a backslash and three octal digits. Characters are read in the
// locale's multibyte encoding when the whole answer decodes in it, byte by byte otherwise.
// Answers that the library makes itself pass through the same step, so that they read the
// way libmagic's own would.

#include <string>
#include <string_view>

namespace lm64 {

std::string Printable(std::string_view answer);
// The same for a piece of an answer, read the way the whole answer is read.
bool DecodesInLocale(std::string_view answer);
std::string Printable(std::string_view piece, bool multibyte);

} // namespace lm64
