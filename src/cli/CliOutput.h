#pragma once
// Where vemorin-cli's rows go: standard output, or the file of "-o". The file is prepared
// before the analysis, so that a destination that can not be written is found at once and not
// hours later; it replaces an old file only once it is written whole (results/ExportSink.h),
// and a run ended by SIGINT, SIGTERM or SIGHUP removes what it prepared. Streamed formats go
// out piece by piece as rows are done, standard output at once after every piece.

#include "cli/CliOptions.h"
#include "results/ExportSink.h"
#include "results/ListExport.h"
#include "results/ResultList.h"

#include <memory>
#include <string>
#include <string_view>

class CCliOutput {
public:
    explicit CCliOutput(const CliOptions& options) : options_(options) { }
    ~CCliOutput();
    CCliOutput(const CCliOutput&) = delete;
    CCliOutput& operator=(const CCliOutput&) = delete;

    // 0 or the system's error code.
    int Prepare();
    // The rows in the chosen export format: the bytes a saved file of the format holds, so that
    // a redirected output equals a saved list; on a terminal with the cells escaped as the
    // default output escapes names (TerminalListExport.h). 0 or the error that stopped the write.
    int Write(const CResultList& list);
    // The same export written as the list fills (results/ListExport.h), the rows appended since
    // the last call at each WriteRows, for a format that does not need the whole list first (all
    // but RTF). False once the output failed.
    bool CanStreamRows() const;
    bool BeginRows(const CResultList& list);
    bool WriteRows();
    // The end of that export: 0 or the first error of the whole write.
    int EndRows();
    // A piece of a streamed format, as bytes. False once the output failed.
    bool WriteText(std::string_view bytes);
    // The end of a streamed output: 0 or the first error of the whole write.
    int Finish();
    // "vemorin-cli: cannot write <name>: <reason>" on standard error.
    void ReportFailure(int error) const;
    // The file that Prepare made for -o and that the end renames to its name; empty for none.
    const std::string& TemporaryFile() const { return temporary_; }

private:
    static void OnSignal(int signal);
    int Close(bool written);

    const CliOptions& options_;
    CFileExportSink sink_;
    std::unique_ptr<CListExport> stream_; // the export that BeginRows started
    std::string temporary_;
    bool terminal_ = false; // standard output is a terminal
};
