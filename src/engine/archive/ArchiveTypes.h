#pragma once
// Which contents are entered as archives: those whose MIME type (as libmagic gives it) names a
// format or a compression that libarchive reads, and the types that the desktop's MIME
// database counts as kinds of one (a .docx or a .jar is a zip). libmagic decides, not
// libarchive's guessing, so that a file is entered the same way at any depth, and a plain
// binary file is never opened twice.

#include <string>

class CDesktopMimeDatabase;

bool IsArchiveType(const std::string& mimeType, const CDesktopMimeDatabase& database);
