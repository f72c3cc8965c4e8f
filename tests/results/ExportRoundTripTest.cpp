// Every export is read back by a real consumer: Python's XML and HTML parsers, its csv module, a
// UTF-16 text reader, and an RTF reader (read_export.py), and must give back the cells.

#include "results/ListExport.h"

#include "common/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using Table = std::vector<std::vector<std::string>>;

std::string FromHex(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string Quoted(const std::string& text)
{
    return "'" + text + "'";
}

// Runs the reader; false when it rejected the document.
bool ReadBack(const std::string& kind, const fs::path& path, Table& table)
{
    const std::string command = Quoted(VEMORIN_PYTHON) + " " + Quoted(VEMORIN_RESULTS_SCRIPTS "/read_export.py") + " " +
                                kind + " " + Quoted(path.string());
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return false;
    std::string output;
    char chunk[4096];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        output.append(chunk, got);
    if (::pclose(pipe) != 0)
        return false;
    size_t start = 0;
    for (size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
        std::vector<std::string> row;
        const std::string line = output.substr(start, end - start);
        size_t cellStart = 0;
        for (size_t comma;; cellStart = comma + 1) {
            comma = line.find(',', cellStart);
            row.push_back(FromHex(line.substr(cellStart, comma - cellStart)));
            if (comma == std::string::npos)
                break;
        }
        table.push_back(row);
    }
    return true;
}

std::string WithoutTabsAndLines(std::string text)
{
    for (char& c : text) {
        if (c == '\t' || c == '\n')
            c = ' ';
    }
    return text;
}

struct ConsumerCase {
    const char* file;
    const char* reader;
    // Tab-separated text has no escapes, so its cells can not hold tabs or line breaks.
    bool cellsKeepTabsAndLines;
};

void PrintTo(const ConsumerCase& test, std::ostream* out)
{
    *out << test.file;
}

class RoundTripTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_STRNE(VEMORIN_PYTHON, "") << "python3 is needed to read the exports back"; }

    CTempFolder folder;
};

class ExportRoundTripTest : public RoundTripTest, public ::testing::WithParamInterface<ConsumerCase> { };

const Table kRows = {
    {"a \"q\" <b> & c", "tab\there\nnew line", "non-ASCII: \xC3\xA9 \xC3\xBC \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80",
     "{brace} \\back\\slash", "", "semi;colon 'apos' > gt"},
    {"plain", "PE32 executable", "application/x-dosexec", "exe", "binary", "/tmp/plain"},
    {"  two  spaces", "", "", "", "", "\\\\server\\share"},
};
const std::vector<std::string> kTitles = {"Name", "Description", "Type", "Ext \"{x}\" & <y>", "Encoding", "Path"};

TEST_P(ExportRoundTripTest, ConsumerReadsBackEveryCell)
{
    const bool keep = GetParam().cellsKeepTabsAndLines;
    CResultList list;
    Table expected{kTitles};
    for (const std::string& title : kTitles)
        list.AddColumn(title, 120);
    for (const auto& row : kRows) {
        ListRowTexts texts;
        for (size_t i = 0; i < texts.size(); ++i)
            texts[i] = keep ? row[i] : WithoutTabsAndLines(row[i]);
        expected.emplace_back(texts.begin(), texts.end());
        list.AppendItem(texts, kRowKindMatch);
    }
    const fs::path path = folder.Path(GetParam().file);
    ASSERT_TRUE(CListExport(list).SaveToFile(path.string(), false).saved);

    Table table;
    ASSERT_TRUE(ReadBack(GetParam().reader, path, table));
    EXPECT_EQ(table, expected);
}

INSTANTIATE_TEST_SUITE_P(Consumers, ExportRoundTripTest,
                         ::testing::Values(ConsumerCase{"list.xml", "xml", true},
                                           ConsumerCase{"list.html", "html", true},
                                           ConsumerCase{"list.csv", "csv", true},
                                           ConsumerCase{"list.txt", "txt", false},
                                           ConsumerCase{"list.rtf", "rtf", true}),
                         [](const auto& test) { return std::string(test.param.reader); });

// A space and a real no-break space are different characters in a file name; the XML export
// keeps them apart for a parser.
TEST_F(RoundTripTest, XmlKeepsSpacesApartFromNoBreakSpaces)
{
    CResultList list;
    list.AddColumn("Name", 100);
    list.AddColumn("Path", 100);
    const std::string spaced = " empty file ";
    const std::string noBreak = "no\xC2\xA0"
                                "break \xC2\xA0";
    list.AppendItem({spaced, noBreak, "", "", "", ""}, kRowKindMatch);
    const fs::path path = folder.Path("list.xml");
    ASSERT_TRUE(CListExport(list).SaveToFile(path.string(), false).saved);

    Table table;
    ASSERT_TRUE(ReadBack("xml", path, table));
    EXPECT_EQ(table, (Table{{spaced, noBreak}}));
}

// Bytes that are not UTF-8 (a file name) can not appear in a text file of any of the formats, nor
// control characters in XML; they are replaced so that the document still reads.
TEST_P(ExportRoundTripTest, UnwritableCharactersLeaveAReadableDocument)
{
    CResultList list;
    list.AddColumn("Name", 100);
    list.AddColumn("Path", 100);
    list.AppendItem({"bell\x07", "/tmp/\xFF\xFEname", "", "", "", ""}, kRowKindNoMatch);
    const fs::path path = folder.Path(GetParam().file);
    ASSERT_TRUE(CListExport(list).SaveToFile(path.string(), false).saved);

    Table table;
    ASSERT_TRUE(ReadBack(GetParam().reader, path, table));
    ASSERT_EQ(table.size(), 1u);
    ASSERT_EQ(table[0].size(), 2u);
    EXPECT_EQ(table[0][1], "/tmp/\xEF\xBF\xBD\xEF\xBF\xBDname");
}

} // namespace
