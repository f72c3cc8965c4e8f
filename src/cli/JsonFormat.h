#pragma once
// The rows as JSON for scripts: one array of objects (json), or one object a line (jsonl).
// The keys are stable and always present (UsageText lists them); "match" and "matches" come
// with every row in every-match mode, "image" with every PE resource row, "rule" with every row
// of a match of the file's own content.

#include "cli/RowFormat.h"

class CJsonFormat : public CRowFormat {
public:
    CJsonFormat(bool lines, bool allMatches, bool nulTerminated)
        : lines_(lines), allMatches_(allMatches), nul_(nulTerminated)
    { }

    std::string Begin() override;
    std::string Row(const CliRow& row) override;
    std::string End() override;

private:
    std::string Object(const CliRow& row) const;

    const bool lines_;
    const bool allMatches_;
    const bool nul_;
    bool first_ = true;
};
