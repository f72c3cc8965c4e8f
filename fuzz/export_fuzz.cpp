// libFuzzer target over the list's export writers: any cell texts (bytes that are not UTF-8,
// control characters, markup and RTF syntax) export in every format, and each format's
// escaping keeps the text inside its cell: XML and HTML have no raw angle bracket and only
// whole entities, a CSV cell gives back its text when its doubled quotes are undone, and RTF
// has no raw brace and no byte outside ASCII.

#include "results/ListExport.h"
#include "results/ResultList.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void CheckMarkup(std::string_view out)
{
    for (size_t i = 0; i < out.size(); ++i) {
        Check(out[i] != '<' && out[i] != '>');
        if (out[i] != '&')
            continue;
        size_t end = i + 1;
        while (end < out.size() && (std::isalnum(static_cast<unsigned char>(out[end])) || out[end] == '#'))
            ++end;
        Check(end > i + 1 && end < out.size() && out[end] == ';');
    }
}

void CheckCsv(std::string_view text, std::string_view out)
{
    std::string back;
    for (size_t i = 0; i < out.size(); ++i) {
        back += out[i];
        if (out[i] == '"') {
            Check(i + 1 < out.size() && out[i + 1] == '"');
            ++i;
        }
    }
    Check(back == text);
}

void CheckRtf(std::string_view out)
{
    for (size_t i = 0; i < out.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(out[i]);
        Check(c < 0x80);
        if (c == '\\') {
            Check(i + 1 < out.size());
            ++i; // an escaped symbol, or the first letter of a control word
        } else {
            Check(c != '{' && c != '}');
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (ExportFormat format :
         {ExportFormat::Xml, ExportFormat::Html, ExportFormat::Csv, ExportFormat::Text, ExportFormat::Rtf}) {
        std::string out;
        CListExport::AppendEscaped(out, format, bytes);
        if (format == ExportFormat::Xml || format == ExportFormat::Html)
            CheckMarkup(out);
        else if (format == ExportFormat::Csv)
            CheckCsv(bytes, out);
        else if (format == ExportFormat::Rtf)
            CheckRtf(out);
    }

    // The same bytes as the cells of a small list: 0x1F ends a cell, the first byte picks kinds.
    CResultList list;
    for (const char* title : {"Name", "Description", "Type", "Extension", "Encoding", "Path"})
        list.AddColumn(title, 100);
    ListRowTexts row;
    size_t cell = 0, rows = 0;
    std::string_view rest = bytes;
    while (!rest.empty() && rows < 64) {
        const size_t end = rest.find('\x1f');
        row[cell] = std::string(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (++cell == row.size() || rest.empty()) {
            const uint64_t kind = size > 0
                                      ? static_cast<uint64_t>(data[0] % 5) | ((data[0] & 0x80) ? kRowKindPeResource : 0)
                                      : 0;
            list.AppendItem(row, kind);
            row = {};
            cell = 0;
            ++rows;
        }
    }
    for (ExportFormat format :
         {ExportFormat::Xml, ExportFormat::Html, ExportFormat::Csv, ExportFormat::Text, ExportFormat::Rtf}) {
        CStringExportSink sink;
        Check(CListExport(list).Export(sink, format, false));
    }
    return 0;
}
