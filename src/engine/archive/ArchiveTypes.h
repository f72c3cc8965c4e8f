#pragma once
// Which contents are entered as archives: those whose MIME type (as libmagic gives it) names a
// format or a compression that libarchive reads, and the types that the desktop's MIME
// database counts as kinds of one (a .docx or a .jar is a zip). libmagic decides, not
// libarchive's guessing, so that a file is entered the same way at any depth, and a plain
// binary file is never opened twice.

#include <string>

class CDesktopMimeDatabase;

bool IsArchiveType(const std::string& mimeType, const CDesktopMimeDatabase& database);
// Archives whose reader jumps about (a zip's central directory at its end, 7-Zip's header,
// an ISO's directory records): inside another archive they are worth holding whole. The
// others (tar, cpio, ar, the compressed streams) read straight through as a stream.
bool IsSeekingArchiveType(const std::string& mimeType, const CDesktopMimeDatabase& database);
