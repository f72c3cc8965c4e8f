// The export of a list that fills while it is written: after every row the sink holds what it
// can of the final document already, and at the end exactly the bytes of one export of the
// whole list, titles and row ends, colours of alternating rows and hidden columns included.

#include "results/ListExport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct StreamCase {
    const char* name;
    ExportFormat format;
    int rows;
};

void PrintTo(const StreamCase& test, std::ostream* out)
{
    *out << test.name;
}

class ListStream : public ::testing::TestWithParam<StreamCase> {
protected:
    void SetUp() override
    {
        streamed_.AddColumn("Name", 100);
        streamed_.AddColumn("Description", 200);
        streamed_.AddColumn("Type", 0);
        streamed_.AddColumn("Path", 100);
        whole_.AddColumn("Name", 100);
        whole_.AddColumn("Description", 200);
        whole_.AddColumn("Type", 0);
        whole_.AddColumn("Path", 100);
    }

    // Rows of every kind the colours tell apart, and unclassified ones that alternate.
    static void Append(CResultList& list, int row)
    {
        static const uint64_t kinds[] = {kRowKindMatch, 0, kRowKindNoMatch, 0, kRowKindMessage};
        const std::string n = std::to_string(row);
        list.AppendItem({"name-" + n, "a & <b> \"" + n + "\"", "hidden", "/p/" + n, "", ""}, kinds[row % 5]);
    }

    CResultList streamed_, whole_;
};

TEST_P(ListStream, EndsWithTheBytesOfOneExportAndWritesEachRowWhenItsNextComes)
{
    const StreamCase& c = GetParam();
    CStringExportSink sink;
    CListExport stream(streamed_);
    ASSERT_TRUE(stream.BeginStream(sink, c.format));
    std::string before;
    for (int row = 0; row < c.rows; ++row) {
        Append(streamed_, row);
        Append(whole_, row);
        before = sink.GetText();
        ASSERT_TRUE(stream.StreamRows(sink));
        // The first row waits for the second, which decides whether the titles come first.
        if (row >= 1)
            EXPECT_NE(sink.GetText().find("name-" + std::to_string(row)), std::string::npos) << row;
        else
            EXPECT_EQ(sink.GetText(), before);
    }
    ASSERT_TRUE(stream.EndStream(sink));
    CStringExportSink reference;
    ASSERT_TRUE(CListExport(whole_).Export(reference, c.format, false));
    EXPECT_EQ(sink.GetText(), reference.GetText());
    EXPECT_FALSE(stream.StreamRows(sink)) << "a stream that ended takes no more rows";
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ListStream,
    ::testing::Values(StreamCase{"CsvNoRow", ExportFormat::Csv, 0}, StreamCase{"CsvOneRow", ExportFormat::Csv, 1},
                      StreamCase{"CsvTwoRows", ExportFormat::Csv, 2}, StreamCase{"CsvSevenRows", ExportFormat::Csv, 7},
                      StreamCase{"TextOneRow", ExportFormat::Text, 1},
                      StreamCase{"TextSevenRows", ExportFormat::Text, 7}, StreamCase{"XmlNoRow", ExportFormat::Xml, 0},
                      StreamCase{"XmlOneRow", ExportFormat::Xml, 1}, StreamCase{"XmlSevenRows", ExportFormat::Xml, 7},
                      StreamCase{"HtmlOneRow", ExportFormat::Html, 1},
                      StreamCase{"HtmlSevenRows", ExportFormat::Html, 7}),
    [](const ::testing::TestParamInfo<StreamCase>& test) { return std::string(test.param.name); });

// Its head names the colours of every row, so RTF is written from the whole list only.
TEST(ListStreamRtf, IsRefused)
{
    CResultList list;
    list.AddColumn("Name", 100);
    CStringExportSink sink;
    CListExport stream(list);
    EXPECT_FALSE(CListExport::CanStream(ExportFormat::Rtf));
    EXPECT_FALSE(stream.BeginStream(sink, ExportFormat::Rtf));
    EXPECT_TRUE(sink.GetText().empty());
    EXPECT_FALSE(stream.StreamRows(sink));
    EXPECT_FALSE(stream.EndStream(sink));
}

} // namespace
