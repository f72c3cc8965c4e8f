#pragma once
// Copies or saves the rows of a results list as XML, HTML, CSV, tab-separated text or RTF. One
// driver walks the rows and the visible columns and calls a fixed sequence of fragment
// operations; each appends the piece of its format, and the driver hands every piece to the sink
// at once. A list derived from CResultList exports its own colours; an exporter derived from
// this class can change single fragments.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "results/ExportFormat.h"
#include "results/ExportSink.h"
#include "results/ResultList.h"

struct SaveResult {
    bool saved = false;
    // The system's error code when the file could not be written; 0 for an empty path.
    int error = 0;
};

class CListExport {
public:
    // A header title is read with room for this many characters.
    static constexpr size_t kTitleCharacters = 254;

    explicit CListExport(const CResultList& list) : list_(list) { }
    virtual ~CListExport() = default;

    // Only the rows it accepts are exported (the rows a filtered view shows); all by default.
    void SetRowFilter(std::function<bool(int row)> shown) { shown_ = std::move(shown); }

    // Holds the list lock throughout. False when the lock could not be had or the sink failed.
    bool Export(CExportSink& sink, ExportFormat format, bool selectedOnly);
    // The rows as tab-separated text, for the clipboard.
    bool CopyAsText(bool selectedOnly, std::string& text);
    // The format follows the path's extension (ExportFormatFromPath).
    SaveResult SaveToFile(const std::string& path, bool selectedOnly);

    static void AppendEscaped(std::string& out, ExportFormat format, std::string_view text);

    // The export of a list that is still filling, written as its rows are appended: the same
    // bytes as one Export of all of them at the end. The first row waits for a second one (a
    // single row goes out without the titles), and each row's end for the next row or the end.
    // RTF cannot stream: its colour table, at the head, needs every row's colours.
    static bool CanStream(ExportFormat format) { return format != ExportFormat::Rtf; }
    // The document's head. False when the format cannot stream, the lock could not be had or the
    // sink failed; every call is then refused.
    bool BeginStream(CExportSink& sink, ExportFormat format);
    // The rows appended since the last call.
    bool StreamRows(CExportSink& sink);
    // The last row's end and the document's end.
    bool EndStream(CExportSink& sink);

protected:
    virtual void ExportBeginDocument(ExportFormat format, std::string& out);
    virtual void ExportEndDocument(ExportFormat format, std::string& out);
    virtual void ExportBeginTable(ExportFormat format, std::string& out);
    virtual void ExportEndTable(ExportFormat format, std::string& out);
    virtual void ExportBeginBody(ExportFormat format, std::string& out);
    virtual void ExportEndBody(ExportFormat format, std::string& out);
    virtual void ExportBeginHeaderRow(ExportFormat format, std::string& out);
    virtual void ExportEndHeaderRow(ExportFormat format, std::string& out);
    virtual void ExportBeginHeaderCell(int column, ExportFormat format, std::string& out);
    virtual void ExportEndHeaderCell(int column, bool isLast, ExportFormat format, std::string& out);
    virtual void ExportHeaderCellText(int column, ExportFormat format, std::string& out);
    virtual void ExportBeginRow(int row, ExportFormat format, std::string& out);
    virtual void ExportEndRow(int row, bool isLast, ExportFormat format, std::string& out);
    virtual void ExportBeginCell(int row, int column, ExportFormat format, std::string& out);
    virtual void ExportEndCell(int row, int column, bool isLast, ExportFormat format, std::string& out);
    virtual void ExportCellText(int row, int column, ExportFormat format, std::string& out);
    virtual void CollectExportColors();
    virtual void ComputeCellBoundaries();

    const CResultList& list_;
    // Of the export in progress: the columns as they were when it started, which of them take
    // part (width not 0), the rows that qualify, the RTF colour table and cell boundaries.
    std::vector<ListColumn> columns_;
    std::vector<int> rows_;
    std::function<bool(int row)> shown_;
    std::vector<RgbColor> exportColors_;
    std::vector<std::string> cellBoundaries_;

private:
    bool ExportLocked(CExportSink& sink, ExportFormat format, bool selectedOnly);
    void Prepare(bool selectedOnly);
    void PrepareColumns();
    bool StreamLocked(CExportSink& sink, bool last);
    void HeaderRow(ExportFormat format, std::string& out);
    void RowCells(int row, ExportFormat format, std::string& out);
    bool Visible(int column) const { return columns_[column].width != 0; }
    int LastVisibleColumn() const;
    unsigned ColorIndex(RgbColor color) const;
    bool Flush(CExportSink& sink, std::string& buffer);

    // Of the stream in progress: its format, whether it still writes, the rows written but for
    // their ends.
    ExportFormat streamFormat_ = ExportFormat::Csv;
    bool streaming_ = false;
    int streamed_ = 0;
};
