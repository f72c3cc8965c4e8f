#pragma once
// The rows of vemorin-cli's run, taken from the engine in serial order as they are done: the
// filters pick the rows to keep, and each kept row is written out at once in a streamed format,
// or put into the list whose export writes it at once too (at the end for RTF, whose head
// needs every row). A message row that a filter drops is
// told on standard error instead, so that a file that could not be read is never passed over
// in silence. A failed write cancels the run.

#include "cli/CliOutput.h"
#include "cli/RowFilter.h"
#include "cli/RowFormat.h"
#include "engine/RowEvents.h"
#include "results/ResultList.h"
#include "support/CancelFlag.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class CRowStream : public CRowEvents {
public:
    // A message row's path and text.
    using NoticeSink = std::function<void(const std::string& path, const std::string& text)>;

    // The list is filled only for the list's exports (options.format); none is owned.
    CRowStream(const CliOptions& options, CCliOutput& output, CResultList& list, CCancelFlag& cancel,
               NoticeSink notices);

    // The analysis item whose rows stand for standard input.
    void SetStdinItem(const void* item) { stdinItem_ = item; }

    bool Begin();
    void OnRow(const PendingRow& row) override;
    // The end of a streamed output, or the export of the list: 0 or the error of the write.
    int End();

    size_t RowCount() const { return rows_.load(); }
    // Some row, kept or not, was a message: an item was not identified.
    bool SawMessage() const { return sawMessage_.load(); }
    bool Failed() const { return failed_.load(); }

private:
    void Keep(const PendingRow& row, const CliRow& cliRow);
    void Write(const std::string& text);
    void Fail();

    CCliOutput& output_;
    CResultList& list_;
    CCancelFlag& cancel_;
    NoticeSink notices_;
    const CRowFilter filter_;
    std::unique_ptr<CRowFormat> format_; // null: the rows go into the list
    bool streamsList_ = false; // and the list's export writes them as they come
    const void* stdinItem_ = nullptr;
    std::atomic<size_t> rows_{0};
    std::atomic<bool> sawMessage_{false};
    std::atomic<bool> failed_{false};
};
