#include "cli/RowFilter.h"

#include <fnmatch.h>

bool CRowFilter::Keeps(const CliRow& row) const
{
    if (!mimeGlob_.empty() && fnmatch(mimeGlob_.c_str(), row.mime.c_str(), FNM_CASEFOLD) != 0)
        return false;
    if (!mismatchOnly_)
        return true;
    // The engine marks only the rows of a match whose file has a name; a PE resource summary,
    // a message, a text check and standard input say nothing of a name.
    return row.mismatch && !row.fromStdin;
}
