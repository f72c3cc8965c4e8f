#include "cli/RowFilter.h"

#include <fnmatch.h>
#include <strings.h>

bool HasOneOfExtensions(const std::string& path, const std::string& extensions)
{
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (const std::string& extension : SplitExtensions(extensions)) {
        // The name must hold more than the extension: ".gz" alone is a hidden file's name.
        if (name.size() < extension.size() + 2)
            continue;
        const size_t at = name.size() - extension.size();
        if (name[at - 1] == '.' && strcasecmp(name.c_str() + at, extension.c_str()) == 0)
            return true;
    }
    return false;
}

bool CRowFilter::Keeps(const CliRow& row) const
{
    if (!mimeGlob_.empty() && fnmatch(mimeGlob_.c_str(), row.mime.c_str(), FNM_CASEFOLD) != 0)
        return false;
    if (!mismatchOnly_)
        return true;
    // Only the rows that judge the content can disagree with the name: a PE resource summary,
    // a message and the inode types (a link, a folder, an empty file) say nothing of it, and
    // standard input has no name.
    if (row.isMessage || row.isPeResource || row.extensions.empty() || row.fromStdin ||
        row.mime.rfind("inode/", 0) == 0)
        return false;
    return !HasOneOfExtensions(row.path, row.extensions);
}
