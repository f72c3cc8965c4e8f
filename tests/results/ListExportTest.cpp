/*
 * Pins down what a list export writes, byte for byte, in five formats: XML, HTML, CSV,
 * tab-separated text and RTF. A small list is exported into a string sink and compared with
 * literals, while escaping and the choice of format by path are tested on their own. The save
 * tests then use the string export as their reference: a file must hold the same text in its
 * format's encoding. The last tests cover failures, where the error code must come back and a busy
 * list must leave the old file as it was.
 */
#include "results/ListExport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "common/CaseName.h"
#include "common/TempFolder.h"
#include "results/ListText.h"

namespace {

namespace fs = std::filesystem;

// Shared by the golden case and the empty selection, which must both begin with the same head.
constexpr std::string_view kHtmlHead =
    "<HTML><BODY>\r\n<style type=\"text/css\"><!--table, th, td {border: 1px solid black;} table "
    "{margin: 0px; padding: 0px; border-spacing: 0px; border-collapse: collapse;}--></style>\r\n";
// The outer RTF group opened here stays open; the closing brace at the end of the expected
// documents ends it.
constexpr std::string_view kRtfHead = "{\\rtf1\\ansi\\paperw12240\\paperh15840\\margl1800\\margr1800\\margt0\\margb0"
                                      "{\\fonttbl{\\f0\\fmodern\\fcharset0\\fprq1 Courier New;}}";

// Reads the bytes unchanged, so line ends and byte-order marks can be compared. A file that can
// not be opened reads as an empty string.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Three visible columns around a hidden one: a match (green) and an unclassified odd row (grey).
class ListExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        list.AddColumn("Name", 100);
        list.AddColumn("Description", 200);
        // Width 0 is what hides this column. Its texts, "hidden" and "h", must not show up in an
        // export, and the fourth text of a row still belongs to Path.
        list.AddColumn("Type", 0);
        list.AddColumn("Path", 100);
        list.AppendItem({"a b", "x&y", "hidden", "/p", "", ""}, kRowKindMatch);
        list.AppendItem({"", "<z>", "h", "/q", "", ""}, kRowKindNoMatch);
    }

    // Returns the text as the sink received it, before any file encoding. It uses EXPECT because a
    // fatal ASSERT can not be used in a function that returns a value; after a failure the caller
    // still compares whatever text was written.
    std::string Exported(ExportFormat format, bool selectedOnly = false)
    {
        CStringExportSink sink;
        EXPECT_TRUE(CListExport(list).Export(sink, format, selectedOnly));
        return sink.GetText();
    }

    CResultList list;
};

struct GoldenCase {
    const char* name;
    ExportFormat format;
    std::string expected;
};

// GoogleTest finds this overload by argument type and prints the short name in place of the whole
// expected document.
void PrintTo(const GoldenCase& test, std::ostream* out)
{
    *out << test.name;
}

class ListExportGoldenTest : public ListExportTest, public ::testing::WithParamInterface<GoldenCase> { };

TEST_P(ListExportGoldenTest, WritesTheFormatByteForByte)
{
    EXPECT_EQ(Exported(GetParam().format), GetParam().expected);
}

// The RTF cell edges follow from the page: 12240 less two margins of 1800 leaves 8640, shared out
// by the visible widths 100, 200 and 100, which gives 2160, 6480 and 8640. Colours are numbered in
// order of first use: the green of the match is 0 (196, 240, 211 is C4F0D3), black text is 1 and
// the grey of the odd row is 2. In CSV and text, line ends stand between rows, so the last row has
// none.
INSTANTIATE_TEST_SUITE_P(
    Formats, ListExportGoldenTest,
    ::testing::Values(
        GoldenCase{"Xml", ExportFormat::Xml,
                   "<LISTVIEW><HROW><HCOLUMN>Name</HCOLUMN><HCOLUMN>Description</HCOLUMN><HCOLUMN>Path</HCOLUMN></HROW>"
                   "<ROW><COLUMN>a&#32;b</COLUMN><COLUMN>x&amp;y</COLUMN><COLUMN>/p</COLUMN></ROW>"
                   "<ROW><COLUMN></COLUMN><COLUMN>&lt;z&gt;</COLUMN><COLUMN>/q</COLUMN></ROW></LISTVIEW>"},
        GoldenCase{
            "Html", ExportFormat::Html,
            std::string(kHtmlHead) +
                "<TABLE align=\"center\">\r\n"
                "<TR><TH style=\"background-color:#F1F1F1;\">Name</TH><TH style=\"background-color:#F1F1F1;\">"
                "Description</TH><TH style=\"background-color:#F1F1F1;\">Path</TH></TR>\r\n"
                "<TR><TD style=\"background-color:#C4F0D3;\">a&nbsp;b</TD><TD style=\"background-color:#C4F0D3;\">"
                "x&amp;y</TD><TD style=\"background-color:#C4F0D3;\">/p</TD></TR>\r\n"
                "<TR><TD style=\"background-color:#F7F7F7;\">&nbsp;</TD><TD style=\"background-color:#F7F7F7;\">"
                "&lt;z&gt;</TD><TD style=\"background-color:#F7F7F7;\">/q</TD></TR>\r\n"
                "</TABLE></BODY></HTML>"},
        GoldenCase{"Csv", ExportFormat::Csv,
                   "\"Name\";\"Description\";\"Path\"\r\n\"a b\";\"x&y\";\"/p\"\r\n\"\";\"<z>\";\"/q\""},
        GoldenCase{"Text", ExportFormat::Text, "Name\tDescription\tPath\r\na b\tx&y\t/p\r\n\t<z>\t/q"},
        GoldenCase{
            "Rtf", ExportFormat::Rtf,
            std::string(kRtfHead) +
                "{\\colortbl\\red196\\green240\\blue211;\\red0\\green0\\blue0;\\red247\\green247\\blue247;}\\f0\\fs20"
                "\\trowd\\cellx2160\\cellx6480\\cellx8640\\pard\\intbl Name\\cell Description\\cell Path\\cell \\row "
                "\\trowd\\clcbpat0 \\cellx2160\\clcbpat0 \\cellx6480\\clcbpat0 \\cellx8640\\pard\\intbl "
                "\\cf1 a b\\cell \\cf1 x&y\\cell \\cf1 /p\\cell \\row "
                "\\trowd\\clcbpat2 \\cellx2160\\clcbpat2 \\cellx6480\\clcbpat2 \\cellx8640\\pard\\intbl "
                "\\cf1 \\cell \\cf1 <z>\\cell \\cf1 /q\\cell \\row }"}),
    [](const auto& test) { return std::string(test.param.name); });

// Selects the second row, whose first cell is empty: its separator must still be written, or the
// other cells would move one column to the left. CopyAsText has to agree with the text export.
TEST_F(ListExportTest, OneRowIsCopiedWithoutTitlesOrLineEnd)
{
    list.SetSelected(1, true);
    EXPECT_EQ(Exported(ExportFormat::Text, true), "\t<z>\t/q");
    EXPECT_EQ(Exported(ExportFormat::Csv, true), "\"\";\"<z>\";\"/q\"");
    std::string text;
    ASSERT_TRUE(CListExport(list).CopyAsText(true, text));
    EXPECT_EQ(text, "\t<z>\t/q");
}

// Nothing is selected, so neither titles nor rows appear. Text has no head or tail and comes out
// empty, while RTF keeps a colour table without entries.
TEST_F(ListExportTest, EmptySelectionWritesHeadAndTailOnly)
{
    EXPECT_EQ(Exported(ExportFormat::Xml, true), "<LISTVIEW></LISTVIEW>");
    EXPECT_EQ(Exported(ExportFormat::Html, true),
              std::string(kHtmlHead) + "<TABLE align=\"center\">\r\n</TABLE></BODY></HTML>");
    EXPECT_EQ(Exported(ExportFormat::Text, true), "");
    EXPECT_EQ(Exported(ExportFormat::Rtf, true), std::string(kRtfHead) + "{\\colortbl}\\f0\\fs20}");
}

TEST_F(ListExportTest, ColourTableStartsWithWhiteAndBlackForAnUnclassifiedEvenRow)
{
    // Clear drops the rows but keeps the columns, so the new rows export under the same layout.
    list.Clear();
    list.AppendItem({"a", "b", "", "c", "", ""}, kRowKindNoMatch);
    list.AppendItem({"a", "b", "", "c", "", ""}, kRowKindNoMatch);
    const std::string rtf = Exported(ExportFormat::Rtf);
    // Row 0 brings in white and black; row 1 reuses that black and adds just its grey, as the
    // third entry.
    EXPECT_NE(rtf.find("{\\colortbl\\red255\\green255\\blue255;\\red0\\green0\\blue0;"
                       "\\red247\\green247\\blue247;}"),
              std::string::npos);
    // HTML leaves the style out for the plain even row, although RTF has to list its white.
    const std::string html = Exported(ExportFormat::Html);
    EXPECT_NE(html.find("<TR><TD>a</TD>"), std::string::npos);
    EXPECT_NE(html.find("<TR><TD style=\"background-color:#F7F7F7;\">a</TD>"), std::string::npos);
}

// A list with its own colours exports them, text colour included.
class RedTextList : public CResultList {
public:
    // Ignores row and column, so each cell gets this colour; 255, 0, 16 is written in hex as
    // #FF0010.
    RgbColor GetItemTextColor(int, int) const override { return RgbColor{255, 0, 16}; }
};

TEST(ListExportColorTest, DerivedListExportsItsOwnTextColour)
{
    RedTextList list;
    list.AddColumn("Name", 100);
    list.AppendItem({"a", "", "", "", "", ""}, kRowKindNoMatch);
    CStringExportSink sink;
    ASSERT_TRUE(CListExport(list).Export(sink, ExportFormat::Html, false));
    // An unclassified row at an even index has no background, so the style holds the text colour
    // alone.
    EXPECT_NE(sink.GetText().find("<TD style=\"color:#FF0010\">a</TD>"), std::string::npos);
}

// One text and what it must become in a given format.
struct EscapeCase {
    const char* name;
    ExportFormat format;
    std::string text;
    // Literals with a hex escape are split before a following "b", since the compiler would
    // otherwise read that letter as one more hex digit.
    std::string expected;
};

void PrintTo(const EscapeCase& test, std::ostream* out)
{
    *out << test.name;
}

class ExportEscapeTest : public ::testing::TestWithParam<EscapeCase> { };

TEST_P(ExportEscapeTest, EscapesForTheFormat)
{
    std::string out;
    // The call appends to its target, so starting from an empty string leaves exactly the escaped
    // text.
    CListExport::AppendEscaped(out, GetParam().format, GetParam().text);
    EXPECT_EQ(out, GetParam().expected);
}

// RTF writes a character as decimal UTF-16 units, padded to four digits, with "?" for readers that
// can not show it: U+00E9 is 0233 and U+65E5 is 26085. U+1F600 needs two units, D83D and DE00, so
// 55357 and 56832. A byte that is not UTF-8 becomes U+FFFD, which is EF BF BD in XML and 65533 in
// RTF. XML writes a carriage return as a reference because parsers turn a raw CR LF into a single
// LF.
INSTANTIATE_TEST_SUITE_P(
    Texts, ExportEscapeTest,
    ::testing::Values(EscapeCase{"XmlMarkup", ExportFormat::Xml, "a <b> & c", "a&#32;&lt;b&gt;&#32;&amp;&#32;c"},
                      EscapeCase{"XmlEmpty", ExportFormat::Xml, "", ""},
                      EscapeCase{"XmlKeepsQuotesAndNonAscii", ExportFormat::Xml, "\"\xC3\xA9'", "\"\xC3\xA9'"},
                      EscapeCase{"XmlCarriageReturnAsReference", ExportFormat::Xml, "a\r\nb", "a&#13;\nb"},
                      EscapeCase{"XmlUnwritableCharacters", ExportFormat::Xml,
                                 "a\x01"
                                 "b\xFF",
                                 "a\xEF\xBF\xBD"
                                 "b\xEF\xBF\xBD"},
                      EscapeCase{"HtmlMarkup", ExportFormat::Html, " &<>", "&nbsp;&amp;&lt;&gt;"},
                      EscapeCase{"HtmlEmpty", ExportFormat::Html, "", "&nbsp;"},
                      EscapeCase{"CsvQuotes", ExportFormat::Csv, "say \"hi\";", "say \"\"hi\"\";"},
                      EscapeCase{"TextUnchanged", ExportFormat::Text, "a\tb\"<&", "a\tb\"<&"},
                      EscapeCase{"RtfSpecials", ExportFormat::Rtf, "{a}\\b", "\\{a\\}\\\\b"},
                      EscapeCase{"RtfLatin", ExportFormat::Rtf, "\xC3\xA9", "\\u0233?"},
                      EscapeCase{"RtfHighBmp", ExportFormat::Rtf, "\xE6\x97\xA5", "\\u26085?"},
                      EscapeCase{"RtfBeyondBmp", ExportFormat::Rtf, "\xF0\x9F\x98\x80", "\\u55357?\\u56832?"},
                      EscapeCase{"RtfInvalidByte", ExportFormat::Rtf, "\xFF", "\\u65533?"},
                      EscapeCase{"RtfTabAndLines", ExportFormat::Rtf, "a\tb\r\nc\nd", "a\\tab b\\line c\\line d"}),
    [](const auto& test) { return std::string(test.param.name); });

struct PathCase {
    const char* path;
    ExportFormat format;
};

void PrintTo(const PathCase& test, std::ostream* out)
{
    *out << test.path;
}

class ExportFormatFromPathTest : public ::testing::TestWithParam<PathCase> { };

TEST_P(ExportFormatFromPathTest, ChoosesByExtension)
{
    EXPECT_EQ(ExportFormatFromPath(GetParam().path), GetParam().format);
}

// Case does not matter, and anything unknown falls back to text, including ".htm". In
// "/t/list.csv/file" the dot belongs to a folder, so it must not choose CSV.
INSTANTIATE_TEST_SUITE_P(
    Paths, ExportFormatFromPathTest,
    ::testing::Values(PathCase{"/t/list.xml", ExportFormat::Xml}, PathCase{"/t/list.HTML", ExportFormat::Html},
                      PathCase{"/t/list.htm", ExportFormat::Text}, PathCase{"/t/list.Csv", ExportFormat::Csv},
                      PathCase{"/t/list.rtf", ExportFormat::Rtf}, PathCase{"/t/list.txt", ExportFormat::Text},
                      PathCase{"/t/list", ExportFormat::Text}, PathCase{"/t/list.csv/file", ExportFormat::Text}),
    [](const auto& test) { return CaseName(test.param.path); });

class ListSaveTest : public ListExportTest {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, as it adds the columns and the two rows that this one
        // follows.
        ListExportTest::SetUp();
        // Adds what encodings and escapes can get wrong: two-byte UTF-8, a character that takes a
        // surrogate pair in UTF-16, and the RTF specials in the visible Path column.
        list.AppendItem({"\xC3\xA9t\xC3\xA9", "\xF0\x9F\x98\x80", "", "{\\}", "", ""}, kRowKindMessage);
    }

    CTempFolder folder;
};

// The format is stated apart from the file name, so a save that picks the wrong format for an
// extension fails the comparison.
struct SaveCase {
    const char* file;
    ExportFormat format;
};

void PrintTo(const SaveCase& test, std::ostream* out)
{
    *out << test.file;
}

class ListSaveFormatTest : public ListSaveTest, public ::testing::WithParamInterface<SaveCase> { };

// UTF-16 formats get their byte-order mark; CSV and RTF are plain 8-bit text without one.
TEST_P(ListSaveFormatTest, WritesTheFileInItsFormatsEncoding)
{
    const fs::path path = folder.Path(GetParam().file);
    const SaveResult result = CListExport(list).SaveToFile(path.string(), false);
    ASSERT_TRUE(result.saved);
    EXPECT_EQ(result.error, 0);

    // The reference is the same list exported in memory, so this test checks the encoding and the
    // choice of format; the golden cases check the content.
    const std::string text = Exported(GetParam().format);
    std::string expected;
    if (IsUtf16Format(GetParam().format)) {
        // The mark has to come first, because AppendUtf16Le adds the converted text behind what is
        // already there.
        expected = "\xFF\xFE";
        ListText::AppendUtf16Le(expected, text);
    } else {
        expected = text;
    }
    EXPECT_EQ(ReadFile(path), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ListSaveFormatTest,
    ::testing::Values(SaveCase{"list.xml", ExportFormat::Xml}, SaveCase{"list.HTML", ExportFormat::Html},
                      SaveCase{"list.htm", ExportFormat::Text}, SaveCase{"list.txt", ExportFormat::Text},
                      SaveCase{"list.csv", ExportFormat::Csv}, SaveCase{"list.rtf", ExportFormat::Rtf}),
    [](const auto& test) { return CaseName(test.param.file); });

TEST_F(ListSaveTest, ReplacesAnExistingFileWhole)
{
    const fs::path path = folder.Path("list.csv");
    // The old content is far longer than the export, so a leftover tail would show. The temporary
    // stream closes at the end of this statement, before the save begins.
    std::ofstream(path) << std::string(10000, 'x');
    ASSERT_TRUE(CListExport(list).SaveToFile(path.string(), false).saved);
    EXPECT_EQ(ReadFile(path), Exported(ExportFormat::Csv));
}

// An empty CSV is an empty file, not a stray byte-order mark.
TEST_F(ListSaveTest, EmptyCsvIsAnEmptyFile)
{
    const fs::path path = folder.Path("none.csv");
    // Asks for selected rows when none is selected, which leaves CSV with nothing to write; the
    // save must still succeed and create the file.
    ASSERT_TRUE(CListExport(list).SaveToFile(path.string(), true).saved);
    EXPECT_EQ(fs::file_size(path), 0u);
}

TEST_F(ListSaveTest, FailuresAreReportedWithTheSystemsCode)
{
    EXPECT_FALSE(CListExport(list).SaveToFile("", false).saved);

    // The folder "no" does not exist, and saving must report that and not create it.
    const SaveResult missing = CListExport(list).SaveToFile(folder.Path("no/list.xml"), false);
    EXPECT_FALSE(missing.saved);
    EXPECT_EQ(missing.error, ENOENT);

    // A full disk shows only when the bytes are written, and must not pass as saved.
    const SaveResult full = CListExport(list).SaveToFile("/dev/full", false);
    EXPECT_FALSE(full.saved);
    EXPECT_EQ(full.error, ENOSPC);
}

TEST_F(ListSaveTest, BusyListLeavesAnExistingFileAlone)
{
    const fs::path path = folder.Path("kept.txt");
    std::ofstream(path) << "old";
    // With no wait allowed, the export gives up at once when it finds the lock taken.
    list.SetLockWait(std::chrono::milliseconds(0));
    // The test itself holds the lock, standing in for a list in use. Each Acquire here is paired
    // with a Release before the next step that needs the list.
    ASSERT_TRUE(list.GetLock().Acquire());
    const SaveResult result = CListExport(list).SaveToFile(path.string(), false);
    list.GetLock().Release();
    EXPECT_FALSE(result.saved);
    // A busy list is reported as EBUSY, which tells it apart from a disk error.
    EXPECT_EQ(result.error, EBUSY);
    EXPECT_EQ(ReadFile(path), "old");

    CStringExportSink sink;
    ASSERT_TRUE(list.GetLock().Acquire());
    EXPECT_FALSE(CListExport(list).Export(sink, ExportFormat::Xml, false));
    list.GetLock().Release();
    // Not even the opening tag may reach the sink: the lock has to be won before the head is
    // written.
    EXPECT_EQ(sink.GetText(), "");
}

} // namespace
