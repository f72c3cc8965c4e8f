/*
 * Passes each row through the filter and then down one of two ways: text written at once when
 * format_ is set, or an item appended to the list. Begin must run before the first row, as it
 * settles whether the list is written as it grows, and End after the last. A failed write sets
 * failed_, after which OnRow writes nothing more.
 */
#include "cli/RowStream.h"

#include "engine/AnalysisContext.h"

CRowStream::CRowStream(const CliOptions& options, CCliOutput& output, CResultList& list, CCancelFlag& cancel,
                       NoticeSink notices)
    : output_(output),
      list_(list),
      cancel_(cancel),
      notices_(std::move(notices)),
      filter_(options.mimeFilter, options.mismatch),
      format_(MakeRowFormat(options))
{ }

bool CRowStream::Begin()
{
    if (format_) {
        Write(format_->Begin());
    } else if ((streamsList_ = output_.CanStreamRows()) && !output_.BeginRows(list_)) {
        Fail();
    }
    return !failed_;
}

void CRowStream::OnRow(const PendingRow& row)
{
    const CliRow cliRow = MakeCliRow(row, stdinItem_);
    // Noted before the failure and filter checks, so rows that are never written count too.
    if (cliRow.isMessage)
        sawMessage_ = true;
    if (failed_)
        return;
    if (filter_.Keeps(cliRow)) {
        Keep(row, cliRow);
    } else if (cliRow.isMessage && notices_) {
        notices_(cliRow.fromStdin ? std::string("/dev/stdin") : cliRow.path, cliRow.description);
    }
}

void CRowStream::Keep(const PendingRow& row, const CliRow& cliRow)
{
    ++rows_;
    if (format_) {
        Write(format_->Row(cliRow));
        return;
    }
    // A copy is changed for standard input, so the engine's row stays as it came.
    ListRowTexts texts = row.texts;
    if (cliRow.fromStdin) {
        texts[kColumnName] = "-" + texts[kColumnName];
        texts[kColumnPath].assign(1, '-');
    }
    list_.AppendItem(std::move(texts), row.kind, row.item);
    if (streamsList_ && !output_.WriteRows())
        Fail();
}

void CRowStream::Fail()
{
    failed_ = true;
    cancel_.Set();
}

void CRowStream::Write(const std::string& text)
{
    // A format without a beginning or end returns an empty text, which needs no write.
    if (failed_ || text.empty())
        return;
    if (!output_.WriteText(text))
        Fail();
}

int CRowStream::End()
{
    if (streamsList_)
        return output_.EndRows();
    if (!format_)
        return output_.Write(list_);
    Write(format_->End());
    return output_.Finish();
}
