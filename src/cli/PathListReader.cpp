/*
 * Reads a list byte by byte and hands out one entry per call of Next, after Open has succeeded.
 * Fail records the reason in problem_, and from then on Next returns false.
 */
#include "cli/PathListReader.h"

#include <cerrno>
#include <cstring>

CPathListReader::~CPathListReader()
{
    // Standard input is not this object's to close.
    if (file_ && file_ != stdin)
        std::fclose(file_);
}

int CPathListReader::Open(const std::string& name)
{
    name_ = name;
    file_ = name == "-" ? stdin : std::fopen(name.c_str(), "rb");
    return file_ ? 0 : errno;
}

bool CPathListReader::Next(std::string& path)
{
    if (!file_ || !problem_.empty())
        return false;
    path.clear();
    for (int c; (c = getc_unlocked(file_)) != EOF;) {
        // Tested before the NUL check, so that with -0 a NUL ends an entry instead of being
        // refused.
        if (c == separator_) {
            if (path.empty())
                continue;
            return true;
        }
        if (c == '\0')
            return Fail("holds NUL bytes, as a list of find -print0 does: read it with -0");
        if (path.size() >= kMaxEntryBytes)
            return Fail("holds an entry of more than " + std::to_string(kMaxEntryBytes) + " bytes");
        path += static_cast<char>(c);
    }
    if (std::ferror(file_))
        return Fail(std::strerror(errno));
    // A last entry without a separator still counts.
    return !path.empty();
}

bool CPathListReader::Fail(const std::string& why)
{
    problem_ = "cannot read the list " + (name_ == "-" ? std::string("on standard input") : name_) + ": " + why;
    return false;
}
