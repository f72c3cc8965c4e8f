#pragma once
// The rows a run keeps: those whose MIME type matches a glob ("image/*"), and those whose file
// name lies about the content (a PNG named "invoice.pdf"), as the engine marks them.

#include "cli/CliRow.h"

#include <string>

class CRowFilter {
public:
    // An empty glob keeps every MIME type.
    CRowFilter(std::string mimeGlob, bool mismatchOnly)
        : mimeGlob_(std::move(mimeGlob)), mismatchOnly_(mismatchOnly) { }

    bool IsActive() const { return !mimeGlob_.empty() || mismatchOnly_; }
    bool Keeps(const CliRow& row) const;

private:
    const std::string mimeGlob_;
    const bool mismatchOnly_;
};
