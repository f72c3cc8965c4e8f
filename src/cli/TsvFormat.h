#pragma once
// The rows as tab-separated values for scripts: a header line, then one line per row, every
// line ending with a newline (a NUL with NUL-terminated records). Fields are escaped as the
// default output's paths are (TerminalText.h), so a tab or a line break in a name stays inside
// its field.

#include "cli/RowFormat.h"

class CTsvFormat : public CRowFormat {
public:
    CTsvFormat(bool allMatches, bool nulTerminated) : allMatches_(allMatches), end_(nulTerminated ? '\0' : '\n') { }

    std::string Begin() override;
    std::string Row(const CliRow& row) override;

private:
    const bool allMatches_;
    const char end_;
};
