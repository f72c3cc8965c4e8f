#pragma once
// How the rows of a streamed output are written: each row becomes its text as soon as it is
// done, between a beginning and an end that frame the whole output.

#include "cli/CliOptions.h"
#include "cli/CliRow.h"

#include <memory>
#include <string>

class CRowFormat {
public:
    virtual ~CRowFormat() = default;
    virtual std::string Begin() { return {}; }
    virtual std::string Row(const CliRow& row) = 0;
    virtual std::string End() { return {}; }
};

// The format of the options: file-style, json, jsonl or tsv; null for the list's exports.
std::unique_ptr<CRowFormat> MakeRowFormat(const CliOptions& options);
