/*
 * Turns the rows of a list into XML, HTML, CSV, tab-separated text or RTF and hands the result to
 * a sink piece by piece. A whole export holds the list's lock throughout: it first notes the
 * columns and the row numbers, for RTF also the colours and cell edges, and then runs the begin,
 * cell and end steps in document order, passing on what each one appended. A streamed export takes
 * the lock anew in BeginStream, StreamRows and EndStream, which must come in that order, and
 * remembers between them how many rows are out. Both ways share the same steps for rows and cells,
 * so their markup is the same.
 */
#include "results/ListExport.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <new>

#include "results/ListText.h"

namespace {

// HTML and BODY stay open here; ExportEndDocument closes them.
constexpr std::string_view kHtmlHead =
    "<HTML><BODY>\r\n<style type=\"text/css\"><!--table, th, td {border: 1px solid black;} table "
    "{margin: 0px; padding: 0px; border-spacing: 0px; border-collapse: collapse;}--></style>\r\n";
// The first brace stays open: the colour table, the rows and everything else belong to that group
// until ExportEndDocument writes its closing brace.
constexpr std::string_view kRtfHead = "{\\rtf1\\ansi\\paperw12240\\paperh15840\\margl1800\\margr1800\\margt0\\margb0"
                                      "{\\fonttbl{\\f0\\fmodern\\fcharset0\\fprq1 Courier New;}}";
// The text width of the page that the RTF head describes: paper width less both margins.
constexpr int64_t kRtfTextWidthTwips = 8640;

// For short pieces only: what does not fit into 63 characters is cut off. The longest colour
// entry, "\red255\green255\blue255;", takes 25.
template <typename... Args>
void AppendFormat(std::string& out, const char* format, Args... args)
{
    char text[64];
    // snprintf returns the length the full text would have had, which may exceed the array, hence
    // the limit when appending; a negative result means an error and appends nothing.
    const int length = std::snprintf(text, sizeof text, format, args...);
    if (length > 0)
        out.append(text, std::min(static_cast<size_t>(length), sizeof text - 1));
}

// The property carries its own colon: "color:" with red 255, green 0 and blue 0 gives
// "color:#FF0000".
void AppendHexColor(std::string& out, const char* property, RgbColor color)
{
    out += property;
    AppendFormat(out, "#%02X%02X%02X", unsigned{color.red}, unsigned{color.green}, unsigned{color.blue});
}

// XML 1.0 has no way, not even a character reference, to carry these; they would leave a
// document that no parser reads.
bool ForbiddenInXml(char32_t c)
{
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF ||
           ListText::IsEscapedByte(c);
}

// Cells are mostly plain ASCII; copying the runs between special characters whole keeps an
// export of a large list fast.
template <typename Special>
size_t PlainRunEnd(std::string_view text, size_t offset, Special special)
{
    // Bytes from 0x80 on stop the run too, because they belong to longer characters that have to
    // be decoded as a whole. If the first byte already stops it, the offset comes back unchanged
    // and the caller decodes one character.
    while (offset < text.size()) {
        const auto byte = static_cast<unsigned char>(text[offset]);
        if (byte >= 0x80 || special(byte))
            break;
        ++offset;
    }
    return offset;
}

// Alternates between copying a plain run and decoding the one character that ended it. "a b<c"
// becomes "a&#32;b&lt;c" in XML and "a&nbsp;b&lt;c" in HTML.
void AppendMarkupEscaped(std::string& out, ExportFormat format, std::string_view text)
{
    const bool xml = format == ExportFormat::Xml;
    // Control characters end a run so that the XML case can examine them; in HTML they pass
    // through the default branch as they are.
    const auto special = [](unsigned char c) { return c < 0x20 || c == ' ' || c == '&' || c == '<' || c == '>'; };
    size_t offset = 0;
    while (offset < text.size()) {
        const size_t end = PlainRunEnd(text, offset, special);
        out.append(text.substr(offset, end - offset));
        if ((offset = end) == text.size())
            break;
        const char32_t c = ListText::DecodeNext(text, offset);
        switch (c) {
        // One entity per space, as in HTML; XML has no "&nbsp;", and a no-break space in its
        // place would change the name a parser reads.
        case ' ': out += xml ? "&#32;" : "&nbsp;"; break;
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        // A parser reads a bare carriage return as a line feed.
        case '\r': out += xml ? "&#13;" : "\r"; break;
        // Only XML replaces what it can not carry; HTML gets the decoded character back as UTF-8.
        default: ListText::AppendUtf8(out, xml && ForbiddenInXml(c) ? ListText::kReplacementCharacter : c);
        }
    }
}

void AppendRtfUnicode(std::string& out, char32_t c)
{
    if (ListText::IsEscapedByte(c))
        c = ListText::kReplacementCharacter;
    if (c < 0x10000) {
        AppendFormat(out, "\\u%04u?", static_cast<unsigned>(c));
        return;
    }
    // \u takes one UTF-16 unit, so a character beyond them is written as its surrogate pair.
    c -= 0x10000;
    // The upper ten bits go into the first unit and the lower ten into the second: U+1F600 leaves
    // 0xF600 after the subtraction, which gives 0xD83D and 0xDE00.
    AppendFormat(out, "\\u%04u?", static_cast<unsigned>(0xD800 + (c >> 10)));
    AppendFormat(out, "\\u%04u?", static_cast<unsigned>(0xDC00 + (c & 0x3FF)));
}

// Backslash and braces are RTF syntax and get a backslash in front; tabs and line breaks become
// control words. A carriage return with its line feed counts as one break, so "a\r\nb" turns into
// "a\line b".
void AppendRtfEscaped(std::string& out, std::string_view text)
{
    const auto special = [](unsigned char c) {
        return c == '\\' || c == '{' || c == '}' || c == '\t' || c == '\r' || c == '\n';
    };
    size_t offset = 0;
    while (offset < text.size()) {
        const size_t end = PlainRunEnd(text, offset, special);
        out.append(text.substr(offset, end - offset));
        if ((offset = end) == text.size())
            break;
        const char32_t c = ListText::DecodeNext(text, offset);
        if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\t') {
            // The space ends the control word and is not part of the text; without it, letters
            // that follow would be read as part of the word's name.
            out += "\\tab ";
        } else if (c == '\r' || c == '\n') {
            // RTF readers drop bare line ends; a cell's line break has to be a control word.
            if (c == '\r' && offset < text.size() && text[offset] == '\n')
                ++offset;
            out += "\\line ";
        } else if (c >= 0x80) {
            AppendRtfUnicode(out, c);
        } else {
            out += static_cast<char>(c);
        }
    }
}

} // namespace

// Escapes the content only. What surrounds it, such as the quotes of a CSV cell, comes from the
// steps that begin and end a cell.
void CListExport::AppendEscaped(std::string& out, ExportFormat format, std::string_view text)
{
    switch (format) {
    case ExportFormat::Xml: AppendMarkupEscaped(out, format, text); break;
    // An empty cell gets a no-break space so that the table cell still has content.
    case ExportFormat::Html:
        if (text.empty())
            out += "&nbsp;";
        else
            AppendMarkupEscaped(out, format, text);
        break;
    case ExportFormat::Csv:
        // Doubles each quote: the text up to and including it is copied, one more is added, and
        // the search goes on behind it. 5" pipe becomes 5"" pipe.
        for (size_t quote; (quote = text.find('"')) != std::string_view::npos; text.remove_prefix(quote + 1)) {
            out.append(text.substr(0, quote + 1));
            out += '"';
        }
        out.append(text);
        break;
    case ExportFormat::Text: out.append(text); break;
    case ExportFormat::Rtf: AppendRtfEscaped(out, text); break;
    }
}

// The lock is held to the end because the collected row numbers refer to the live list. False
// means that the lock was not obtained or that the sink refused a fragment.
bool CListExport::Export(CExportSink& sink, ExportFormat format, bool selectedOnly)
{
    CListLockGuard lock(list_.GetLock(), list_.GetLockWait());
    return lock.Held() && ExportLocked(sink, format, selectedOnly);
}

// The text is built in a sink of its own and moved out only at the end, so the caller's string
// keeps its old content on failure. Running out of memory counts as a failure and does not reach
// the caller as an exception.
bool CListExport::CopyAsText(bool selectedOnly, std::string& text)
{
    CStringExportSink sink;
    try {
        if (!Export(sink, ExportFormat::Text, selectedOnly))
            return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    text = sink.TakeText();
    return true;
}

// Takes the lock itself and therefore calls ExportLocked rather than Export. The format follows
// from the path's extension.
SaveResult CListExport::SaveToFile(const std::string& path, bool selectedOnly)
{
    if (path.empty())
        return {};
    const ExportFormat format = ExportFormatFromPath(path);
    // Taken before the file is created, so that a busy list does not cost the user an old file.
    CListLockGuard lock(list_.GetLock(), list_.GetLockWait());
    if (!lock.Held())
        return {false, EBUSY};
    CFileExportSink sink;
    if (const int error = sink.Create(path, format))
        return {false, error};
    // Only a whole export replaces the old file.
    if (!ExportLocked(sink, format, selectedOnly)) {
        // Read before Discard, which may close a descriptor and meet an error of its own; the
        // caller should learn what stopped the export.
        const int error = sink.Error();
        sink.Discard();
        // A failure must not be reported with the code 0, so EIO stands in when the sink has no
        // error to name.
        return {false, error != 0 ? error : EIO};
    }
    // The last fragments may still sit in the sink's buffer, so whether the file was written is
    // known only after Close.
    if (const int error = sink.Close())
        return {false, error};
    return {true, 0};
}

// Titles and widths are copied once. A stream goes on using this copy in its later calls, although
// the lock is released between them.
void CListExport::PrepareColumns()
{
    columns_.clear();
    const int columnCount = list_.GetColumnCount();
    for (int column = 0; column < columnCount; ++column)
        columns_.push_back({list_.GetColumnTitle(column), list_.GetColumnWidth(column)});
}

// Collects list row numbers, not positions within the export; they hold only while the caller
// keeps the lock.
void CListExport::Prepare(bool selectedOnly)
{
    PrepareColumns();
    rows_.clear();
    const int rowCount = list_.GetItemCount();
    for (int row = 0; row < rowCount; ++row) {
        // Without a shown_ function no row is filtered out by it. With selectedOnly a row has to
        // pass both tests.
        if ((!selectedOnly || list_.IsSelected(row)) && (!shown_ || shown_(row)))
            rows_.push_back(row);
    }
}

int CListExport::LastVisibleColumn() const
{
    for (int column = static_cast<int>(columns_.size()) - 1; column >= 0; --column) {
        if (Visible(column))
            return column;
    }
    // With no visible column the answer does not matter, since the loops that use it skip hidden
    // columns.
    return 0;
}

// An empty buffer does not reach the sink and counts as success. The buffer is cleared even after
// a failed write, so the caller can go on using it for the next piece.
bool CListExport::Flush(CExportSink& sink, std::string& buffer)
{
    const bool written = buffer.empty() || sink.Write(buffer);
    buffer.clear();
    return written;
}

// The caller must hold the list's lock from before this call until it returns.
bool CListExport::ExportLocked(CExportSink& sink, ExportFormat format, bool selectedOnly)
{
    Prepare(selectedOnly);
    const bool rtf = format == ExportFormat::Rtf;
    if (rtf) {
        // Must come after Prepare, whose rows and columns both calls read, and before the document
        // begins, because the colour table stands in the RTF head.
        CollectExportColors();
        ComputeCellBoundaries();
    }
    std::string buffer;
    bool ok = true;
    // After the first refused fragment the remaining steps are skipped, so the sink gets no
    // closing tags behind a gap.
    const auto emit = [&](auto&& operation) {
        if (ok) {
            operation();
            ok = Flush(sink, buffer);
        }
    };
    emit([&] { ExportBeginDocument(format, buffer); });
    emit([&] { ExportBeginBody(format, buffer); });
    emit([&] { ExportBeginTable(format, buffer); });
    // A single row is copied without the titles, so that one cell pastes as just its text.
    if (rows_.size() >= 2)
        emit([&] { HeaderRow(format, buffer); });
    for (size_t i = 0; i < rows_.size() && ok; ++i) {
        const int row = rows_[i];
        emit([&] { RowCells(row, format, buffer); });
        // The row's end learns whether it is the last one, because CSV and text put a line break
        // between rows but none after the last.
        emit([&] { ExportEndRow(row, i + 1 == rows_.size(), format, buffer); });
    }
    emit([&] { ExportEndTable(format, buffer); });
    emit([&] { ExportEndBody(format, buffer); });
    emit([&] { ExportEndDocument(format, buffer); });
    if (rtf)
        cellBoundaries_.clear();
    return ok;
}

void CListExport::HeaderRow(ExportFormat format, std::string& out)
{
    const int lastColumn = LastVisibleColumn();
    ExportBeginHeaderRow(format, out);
    for (int column = 0; column < static_cast<int>(columns_.size()); ++column) {
        if (!Visible(column))
            continue;
        ExportBeginHeaderCell(column, format, out);
        ExportHeaderCellText(column, format, out);
        ExportEndHeaderCell(column, column == lastColumn, format, out);
    }
    ExportEndHeaderRow(format, out);
}

// A row but for its end, which depends on whether another row follows.
void CListExport::RowCells(int row, ExportFormat format, std::string& out)
{
    const int lastColumn = LastVisibleColumn();
    ExportBeginRow(row, format, out);
    for (int column = 0; column < static_cast<int>(columns_.size()); ++column) {
        if (!Visible(column))
            continue;
        ExportBeginCell(row, column, format, out);
        ExportCellText(row, column, format, out);
        ExportEndCell(row, column, column == lastColumn, format, out);
    }
}

// Writes the opening of the document and no rows. Colours and cell edges are not collected here,
// as the rows are not known yet.
bool CListExport::BeginStream(CExportSink& sink, ExportFormat format)
{
    streaming_ = false;
    if (!CanStream(format))
        return false;
    CListLockGuard lock(list_.GetLock(), list_.GetLockWait());
    if (!lock.Held())
        return false;
    PrepareColumns();
    // A stream does not use the row list; it walks the list's rows from 0 up, without looking at
    // the selection or at shown_.
    rows_.clear();
    streamFormat_ = format;
    streamed_ = 0;
    std::string buffer;
    ExportBeginDocument(format, buffer);
    ExportBeginBody(format, buffer);
    ExportBeginTable(format, buffer);
    streaming_ = Flush(sink, buffer);
    return streaming_;
}

// Appends the rows that have come since the last call. A missed lock or a refused fragment ends
// the stream for good: later calls return false at once.
bool CListExport::StreamRows(CExportSink& sink)
{
    if (!streaming_)
        return false;
    CListLockGuard lock(list_.GetLock(), list_.GetLockWait());
    streaming_ = lock.Held() && StreamLocked(sink, false);
    return streaming_;
}

bool CListExport::EndStream(CExportSink& sink)
{
    if (!streaming_)
        return false;
    CListLockGuard lock(list_.GetLock(), list_.GetLockWait());
    // Cleared before the work, so the stream is over whether or not the rest succeeds.
    streaming_ = false;
    if (!lock.Held() || !StreamLocked(sink, true))
        return false;
    std::string buffer;
    // StreamLocked leaves the newest row without its end; now that no row can follow, it is closed
    // as the last one.
    if (streamed_ > 0)
        ExportEndRow(streamed_ - 1, true, streamFormat_, buffer);
    ExportEndTable(streamFormat_, buffer);
    ExportEndBody(streamFormat_, buffer);
    ExportEndDocument(streamFormat_, buffer);
    return Flush(sink, buffer);
}

// Writes each row without its end and supplies that end when the next row comes. With three rows
// at first and five later, the first call stops after the cells of row 2, the second begins with
// the end of row 2 and stops after the cells of row 4, and EndStream closes row 4.
bool CListExport::StreamLocked(CExportSink& sink, bool last)
{
    const int count = list_.GetItemCount();
    // Whether the titles go first is known with the second row, or at the end.
    if (streamed_ == 0 && count < 2 && !last)
        return true;
    std::string buffer;
    // Once rows are out, streamed_ is no longer 0, so the titles are not written a second time.
    if (streamed_ == 0 && count >= 2)
        HeaderRow(streamFormat_, buffer);
    for (int row = streamed_; row < count; ++row) {
        if (row > 0)
            ExportEndRow(row - 1, false, streamFormat_, buffer);
        RowCells(row, streamFormat_, buffer);
        if (!Flush(sink, buffer))
            return false;
    }
    // Does not go back if the list has shrunk: with 5 rows written and 3 left it stays 5, and rows
    // already written are not repeated when the list grows again.
    streamed_ = std::max(streamed_, count);
    return Flush(sink, buffer);
}

void CListExport::ExportBeginDocument(ExportFormat format, std::string& out)
{
    if (format == ExportFormat::Xml) {
        out += "<LISTVIEW>";
    } else if (format == ExportFormat::Html) {
        out += kHtmlHead;
    } else if (format == ExportFormat::Rtf) {
        out += kRtfHead;
        // Entries are numbered from 0 in the order they are written, which is the order of
        // exportColors_; ColorIndex relies on that. The \fs20 after the table counts half points,
        // so the text is set in 10 point.
        out += "{\\colortbl";
        for (const RgbColor& color : exportColors_)
            AppendFormat(out, "\\red%u\\green%u\\blue%u;", unsigned{color.red}, unsigned{color.green},
                         unsigned{color.blue});
        out += "}\\f0\\fs20";
    }
}

void CListExport::ExportEndDocument(ExportFormat format, std::string& out)
{
    if (format == ExportFormat::Xml)
        out += "</LISTVIEW>";
    else if (format == ExportFormat::Html)
        out += "</BODY></HTML>";
    else if (format == ExportFormat::Rtf)
        out += "}";
}

void CListExport::ExportBeginTable(ExportFormat format, std::string& out)
{
    if (format == ExportFormat::Html)
        out += "<TABLE align=\"center\">\r\n";
}

void CListExport::ExportEndTable(ExportFormat format, std::string& out)
{
    if (format == ExportFormat::Html)
        out += "</TABLE>";
}

// Adds nothing in any format; with an empty buffer, the step causes no write to the sink.
void CListExport::ExportBeginBody(ExportFormat, std::string&)
{ }

void CListExport::ExportEndBody(ExportFormat, std::string&)
{ }

void CListExport::ExportBeginHeaderRow(ExportFormat format, std::string& out)
{
    if (format == ExportFormat::Xml) {
        out += "<HROW>";
    } else if (format == ExportFormat::Html) {
        out += "<TR>";
    } else if (format == ExportFormat::Rtf) {
        out += "\\trowd";
        // \trowd resets the row's layout, so the cell edges have to be stated again for each row.
        // Columns of width 0 have an empty string here and add nothing.
        for (const std::string& boundary : cellBoundaries_)
            out += boundary;
        out += "\\pard\\intbl ";
    }
}

void CListExport::ExportEndHeaderRow(ExportFormat format, std::string& out)
{
    switch (format) {
    case ExportFormat::Xml: out += "</HROW>"; break;
    case ExportFormat::Html: out += "</TR>\r\n"; break;
    case ExportFormat::Csv:
    // Unlike a body row, the title row always ends with a line break, since it is written only
    // when rows follow.
    case ExportFormat::Text: out += "\r\n"; break;
    case ExportFormat::Rtf: out += "\\row "; break;
    }
}

void CListExport::ExportBeginHeaderCell(int, ExportFormat format, std::string& out)
{
    if (format == ExportFormat::Xml)
        out += "<HCOLUMN>";
    else if (format == ExportFormat::Html)
        out += "<TH style=\"background-color:#F1F1F1;\">";
    else if (format == ExportFormat::Csv)
        out += "\"";
}

// Header and body cells end alike but for their markup tags.
static void AppendCellEnd(std::string& out, ExportFormat format, bool isLast, const char* xmlTag, const char* htmlTag)
{
    switch (format) {
    case ExportFormat::Xml: out += xmlTag; break;
    case ExportFormat::Html: out += htmlTag; break;
    // The quote closes the one written when the cell began, and a semicolon separates cells: two
    // cells a and b give "a";"b".
    case ExportFormat::Csv: out += isLast ? "\"" : "\";"; break;
    case ExportFormat::Text:
        if (!isLast)
            out += "\t";
        break;
    case ExportFormat::Rtf: out += "\\cell "; break;
    }
}

void CListExport::ExportEndHeaderCell(int, bool isLast, ExportFormat format, std::string& out)
{
    AppendCellEnd(out, format, isLast, "</HCOLUMN>", "</TH>");
}

void CListExport::ExportHeaderCellText(int column, ExportFormat format, std::string& out)
{
    // Cut before escaping, so that the limit counts characters of the title and can not split an
    // entity or control word.
    AppendEscaped(out, format, ListText::CutCharacters(columns_[column].title, kTitleCharacters));
}

void CListExport::ExportBeginRow(int row, ExportFormat format, std::string& out)
{
    if (format == ExportFormat::Xml) {
        out += "<ROW>";
    } else if (format == ExportFormat::Html) {
        out += "<TR>";
    } else if (format == ExportFormat::Rtf) {
        out += "\\trowd";
        for (size_t column = 0; column < cellBoundaries_.size(); ++column) {
            if (cellBoundaries_[column].empty())
                continue;
            const RgbColor back = list_.GetItemBackColor(row, static_cast<int>(column));
            // In RTF a cell's shading applies to the \cellx that comes next, so it must stand
            // directly before that column's edge.
            AppendFormat(out, "\\clcbpat%u ", ColorIndex(back));
            out += cellBoundaries_[column];
        }
        out += "\\pard\\intbl ";
    }
}

void CListExport::ExportEndRow(int, bool isLast, ExportFormat format, std::string& out)
{
    switch (format) {
    case ExportFormat::Xml: out += "</ROW>"; break;
    case ExportFormat::Html: out += "</TR>\r\n"; break;
    case ExportFormat::Csv:
    case ExportFormat::Text:
        if (!isLast)
            out += "\r\n";
        break;
    case ExportFormat::Rtf: out += "\\row "; break;
    }
}

void CListExport::ExportBeginCell(int row, int column, ExportFormat format, std::string& out)
{
    if (format == ExportFormat::Xml) {
        out += "<COLUMN>";
    } else if (format == ExportFormat::Csv) {
        out += "\"";
    } else if (format == ExportFormat::Rtf) {
        AppendFormat(out, "\\cf%u ", ColorIndex(list_.GetItemTextColor(row, column)));
    } else if (format == ExportFormat::Html) {
        const RgbColor back = list_.GetItemBackColor(row, column);
        const RgbColor fore = list_.GetItemTextColor(row, column);
        // Most lists are black on white, and a bare tag keeps the file small; otherwise the style
        // names only the colours that differ.
        if (back == kColorWhite && fore == kColorBlack) {
            out += "<TD>";
            return;
        }
        out += "<TD style=\"";
        if (back != kColorWhite) {
            AppendHexColor(out, "background-color:", back);
            out += ";";
        }
        if (fore != kColorBlack)
            AppendHexColor(out, "color:", fore);
        out += "\">";
    }
}

void CListExport::ExportEndCell(int, int, bool isLast, ExportFormat format, std::string& out)
{
    AppendCellEnd(out, format, isLast, "</COLUMN>", "</TD>");
}

void CListExport::ExportCellText(int row, int column, ExportFormat format, std::string& out)
{
    AppendEscaped(out, format, list_.GetItemText(row, column));
}

// Gathers the background and text colours of the visible cells in the rows to export, each colour
// once, in the order first met. The lock must stay held until the rows are written, so that
// ColorIndex finds the same colours again.
void CListExport::CollectExportColors()
{
    exportColors_.clear();
    const auto add = [this](RgbColor color) {
        if (std::find(exportColors_.begin(), exportColors_.end(), color) == exportColors_.end())
            exportColors_.push_back(color);
    };
    for (int row : rows_) {
        for (int column = 0; column < static_cast<int>(columns_.size()); ++column) {
            if (!Visible(column))
                continue;
            add(list_.GetItemBackColor(row, column));
            add(list_.GetItemTextColor(row, column));
        }
    }
}

// Scales the column widths to the page and stores right edges, not widths. Widths 100, 0 and 200
// give "\cellx2880", an empty string and "\cellx8640".
void CListExport::ComputeCellBoundaries()
{
    int64_t sum = 0;
    for (const ListColumn& column : columns_)
        sum += column.width;
    // Done before the early return, so that there is a string for each column even when the widths
    // add up to nothing and the division below is skipped.
    cellBoundaries_.assign(columns_.size(), std::string());
    if (sum <= 0)
        return;
    int64_t edge = 0;
    for (size_t column = 0; column < columns_.size(); ++column) {
        if (columns_[column].width == 0)
            continue;
        // Each share is rounded down on its own, so the last edge can fall slightly short: seven
        // equal columns get 1234 each and end at 8638. The product is formed in 64 bits.
        edge += columns_[column].width * kRtfTextWidthTwips / sum;
        AppendFormat(cellBoundaries_[column], "\\cellx%d", static_cast<int>(edge));
    }
}

// Expects a colour that CollectExportColors has seen; another one would give the size of the
// table, a number that no entry has.
unsigned CListExport::ColorIndex(RgbColor color) const
{
    const auto found = std::find(exportColors_.begin(), exportColors_.end(), color);
    return static_cast<unsigned>(found - exportColors_.begin());
}
