#pragma once
// The rows a run keeps: those whose MIME type matches a glob ("image/*"), and those whose file
// name does not end in one of the content's usual extensions (a PNG named "invoice.pdf").

#include "cli/CliRow.h"

#include <string>

class CRowFilter {
public:
    // An empty glob keeps every MIME type.
    CRowFilter(std::string mimeGlob, bool mismatchOnly) : mimeGlob_(std::move(mimeGlob)), mismatchOnly_(mismatchOnly) {}

    bool IsActive() const { return !mimeGlob_.empty() || mismatchOnly_; }
    bool Keeps(const CliRow& row) const;

private:
    const std::string mimeGlob_;
    const bool mismatchOnly_;
};

// Whether the last component of path ends, ignoring ASCII case, in "." and one of the
// "/"-separated extensions ("x.tar.gz" ends in "gz" and in "tar.gz").
bool HasOneOfExtensions(const std::string& path, const std::string& extensions);
