#pragma once
// The default output, as file -N writes it: "PATH: ANSWER" a line, or "ANSWER" with -b, the
// answer chosen as file's -i, --mime-type, --mime-encoding and --extension choose it. Paths
// and answers are escaped so that a line stays one line (TerminalText.h); with NUL-terminated
// records nothing needs escaping, and the path and the answer each end with a NUL.

#include "cli/RowFormat.h"

class CFileStyleFormat : public CRowFormat {
public:
    CFileStyleFormat(LineAnswer answer, bool brief, bool nulTerminated, bool namesExpected)
        : answer_(answer), brief_(brief), nul_(nulTerminated), namesExpected_(namesExpected)
    { }

    std::string Row(const CliRow& row) override;

private:
    std::string AnswerOf(const CliRow& row) const;

    const LineAnswer answer_;
    const bool brief_;
    const bool nul_;
    const bool namesExpected_; // --mismatch: the answer names the expected extensions
};
