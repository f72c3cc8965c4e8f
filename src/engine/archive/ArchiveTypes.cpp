/*
 * Decides from a MIME type whether a content is entered as an archive, and whether its reader
 * needs to seek. Both questions are answered the same way: the name as given and the database's
 * canonical name are compared with a fixed list, and then the database is asked whether the type
 * is a kind of zip.
 */
#include "engine/archive/ArchiveTypes.h"

#include "engine/DesktopMimeDatabase.h"

#include <algorithm>
#include <iterator>

namespace {

// libmagic's names, and the desktop's where they differ.
constexpr const char* kArchiveTypes[] = {
    "application/gzip",
    "application/java-archive",
    "application/vnd.debian.binary-package",
    "application/vnd.ms-cab-compressed",
    "application/vnd.rar",
    "application/warc",
    "application/x-7z-compressed",
    "application/x-archive",
    "application/x-bzip2",
    "application/x-compress",
    "application/x-cpio",
    "application/x-gtar",
    "application/x-gzip",
    "application/x-iso9660-image",
    "application/x-lha",
    "application/x-lharc",
    "application/x-lz4",
    "application/x-lzh-compressed",
    "application/x-lzip",
    "application/x-lzma",
    "application/x-rar",
    "application/x-rpm",
    "application/x-tar",
    "application/x-ustar",
    "application/x-xar",
    "application/x-xz",
    "application/zip",
    "application/zstd",
};

bool Listed(const std::string& type)
{
    return std::find_if(std::begin(kArchiveTypes), std::end(kArchiveTypes),
                        [&](const char* listed) { return type == listed; }) != std::end(kArchiveTypes);
}

} // namespace

// Each entry also stands in kArchiveTypes, so a type listed here counts as an archive too; a new
// entry belongs in both lists.
constexpr const char* kSeekingTypes[] = {
    "application/java-archive",    "application/vnd.ms-cab-compressed",
    "application/vnd.rar",         "application/x-7z-compressed",
    "application/x-iso9660-image", "application/x-rar",
    "application/x-xar",           "application/zip",
};

bool IsSeekingArchiveType(const std::string& mimeType, const CDesktopMimeDatabase& database)
{
    const std::string type = database.Canonical(mimeType);
    // Both names are compared because the canonical one may be spelled differently from the one in
    // the list.
    for (const char* seeking : kSeekingTypes)
        if (mimeType == seeking || type == seeking)
            return true;
    return database.IsA(type, "application/zip");
}

bool IsArchiveType(const std::string& mimeType, const CDesktopMimeDatabase& database)
{
    // An empty type is turned down before the database is asked.
    if (mimeType.empty())
        return false;
    const std::string type = database.Canonical(mimeType);
    if (Listed(mimeType) || Listed(type))
        return true;
    // Kinds of zip (office documents, Java and Android packages, e-books).
    return database.IsA(type, "application/zip");
}
