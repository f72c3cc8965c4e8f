/*
 * Runs CIniSettings against real files in a temporary folder and compares what a read returns and
 * the exact bytes a write leaves behind. A test typically puts bytes in place, builds a store on
 * the path, reads or writes through it, and then looks at the file without the store. Together the
 * tests fix the store's rules: a new file is UTF-16 with a mark, an existing one keeps its
 * encoding and its other lines, a refused write changes nothing, and a file that cannot be used
 * gives defaults.
 */
#include "settings/IniSettings.h"

#include "app/Utf16File.h"
#include "common/CaseName.h"
#include "common/TempFolderTest.h"
#include "fs/PathUtils.h"
#include "settings/IniFile.h"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <vector>

namespace fsys = std::filesystem;
using namespace std::string_literals;

namespace {

class IniSettingsTest : public TempFolderTest {
protected:
    std::string Read(CIniSettings& store, const std::string& key, const std::string& def = "<none>",
                     std::size_t size = 512)
    {
        std::string out;
        store.ReadSectionString("Vemorin", key, def, out, size);
        return out;
    }
};

} // namespace

TEST_F(IniSettingsTest, ANewFileIsCreatedWithItsFoldersAndHoldsOnlyTheByteOrderMark)
{
    // Neither a nor a/b exists yet; constructing the store is enough to make both folders and the
    // file.
    CIniSettings store(Path("a/b/settings.ini"));
    EXPECT_EQ(ReadBytes(Path("a/b/settings.ini")), "\xFF\xFE");
    // Calls that take no section argument, such as ReadUInt64, use this section until
    // SetSectionName changes it.
    EXPECT_EQ(store.GetSectionName(), "Default");
}

TEST_F(IniSettingsTest, AnExistingFileIsLeftByteForByte)
{
    // The s suffix keeps the zero byte; as a plain literal the content would end after "odd".
    const std::string bytes = "odd\0content=1"s;
    WriteBytes(Path("s.ini"), bytes);
    CIniSettings store(Path("s.ini"));
    EXPECT_EQ(ReadBytes(Path("s.ini")), bytes);
}

TEST_F(IniSettingsTest, ANewFileStoresUtf16Text)
{
    CIniSettings store(Path("s.ini"));
    EXPECT_EQ(store.WriteSectionString("Vemorin", "Key", "Wert \xC3\xA4 \xF0\x9F\x98\x80"), 1);
    EXPECT_EQ(store.WriteSectionInt("Vemorin", "Other", 1), 1);
    // Both keys share one header, and the lines of a new file end in \r\n. The read below asks for
    // "key" and finds "Key", because names are matched without regard to case.
    EXPECT_EQ(ReadBytes(Path("s.ini")), Utf16LeFile("[Vemorin]\r\nKey=Wert \xC3\xA4 \xF0\x9F\x98\x80\r\nOther=1\r\n"));
    EXPECT_EQ(Read(store, "key"), "Wert \xC3\xA4 \xF0\x9F\x98\x80");
}

// The parameter is the byte order mark put in front of the file, which one of the two cases goes
// without.
class Utf8FileTest : public IniSettingsTest, public ::testing::WithParamInterface<std::string> { };

TEST_P(Utf8FileTest, IsReadAndWrittenBackAsUtf8KeepingEveryOtherLine)
{
    const std::string bom = GetParam();
    // The blanks around the equals sign and behind the value are not part of the value, yet they
    // must still be in the file after the write.
    WriteBytes(Path("s.ini"), bom + "; by hand\r\n[Vemorin]\r\nA = \xC3\xA9t\xC3\xA9 \r\n\r\n[T]\r\nB=x\r\n");
    CIniSettings store(Path("s.ini"));
    EXPECT_EQ(Read(store, "a"), "\xC3\xA9t\xC3\xA9");
    // The new key goes behind the section's last key and before the empty line that separates it
    // from [T]. VEMORIN matches [Vemorin], so no second section is added.
    EXPECT_EQ(store.WriteSectionString("VEMORIN", "C", "\xC3\xA4"), 1);
    EXPECT_EQ(ReadBytes(Path("s.ini")),
              bom + "; by hand\r\n[Vemorin]\r\nA = \xC3\xA9t\xC3\xA9 \r\nC=\xC3\xA4\r\n\r\n[T]\r\nB=x\r\n");
}

INSTANTIATE_TEST_SUITE_P(ByteOrderMark, Utf8FileTest, ::testing::Values("", "\xEF\xBB\xBF"),
                         [](const auto& p) { return p.param.empty() ? "WithoutMark" : "WithMark"; });

TEST_F(IniSettingsTest, AWriteReplacesOnlyItsLineInAUtf16File)
{
    WriteBytes(Path("s.ini"), Utf16LeFile("[Other]\nA=keep\n[vemorin]\nA=old\n;note\nB=2\n"));
    CIniSettings store(Path("s.ini"));
    EXPECT_EQ(store.WriteSectionString("Vemorin", "a", "new"), 1);
    // The replaced line takes the caller's spelling, a instead of A, while the header keeps its
    // own. The A under [Other] is untouched because the search stays within the section.
    EXPECT_EQ(ReadBytes(Path("s.ini")), Utf16LeFile("[Other]\nA=keep\n[vemorin]\na=new\n;note\nB=2\n"));
}

TEST_F(IniSettingsTest, AMissingSectionIsAddedAfterALastLineWithoutBreak)
{
    WriteBytes(Path("s.ini"), "[S]\nA=1");
    CIniSettings store(Path("s.ini"));
    // The last line needs a break before anything is added, otherwise the header would join it as
    // A=1[T]. The added lines end in \n like the one already there.
    EXPECT_EQ(store.WriteSectionString("T", "B", "2"), 1);
    EXPECT_EQ(ReadBytes(Path("s.ini")), "[S]\nA=1\n[T]\nB=2\n");
}

TEST_F(IniSettingsTest, MissingFileSectionOrKeyGiveTheDefault)
{
    CIniSettings store(Path("s.ini"));
    // The constructor has just created the file, so it is removed afterwards to get a store whose
    // file is missing.
    fsys::remove(Path("s.ini"));
    EXPECT_EQ(Read(store, "A", "dflt"), "dflt");
    int value = 0;
    // A missing key is not a failure: the call answers 1 and delivers the default.
    EXPECT_EQ(store.ReadSectionInt("Vemorin", "A", 77, value), 1);
    EXPECT_EQ(value, 77);
    // A write recreates the file the way the constructor would.
    EXPECT_EQ(store.WriteSectionString("S", "A", "1"), 1);
    EXPECT_EQ(ReadBytes(Path("s.ini")), Utf16LeFile("[S]\r\nA=1\r\n"));
    // The file is back but has no section Vemorin, which is what Read asks for. The call after it
    // has the section and lacks the key.
    EXPECT_EQ(Read(store, "A", "dflt"), "dflt");
    store.ReadSectionInt("S", "Missing", 77, value);
    EXPECT_EQ(value, 77);
}

// The store keeps what it read, but not past a change of the file by someone else.
TEST_F(IniSettingsTest, AReadSeesTheFileAsItIsNow)
{
    CIniSettings reader(Path("s.ini"));
    CIniSettings writer(Path("s.ini"));
    ASSERT_EQ(writer.WriteSectionString("Vemorin", "K", "1"), 1);
    EXPECT_EQ(Read(reader, "K"), "1");
    // K=1 and K=2 give files of the same size, so a store that compared sizes alone would still
    // answer "1" here.
    ASSERT_EQ(writer.WriteSectionString("Vemorin", "K", "2"), 1);
    EXPECT_EQ(Read(reader, "K"), "2");
    // This change also turns the file from UTF-16 into UTF-8 without a mark, so the encoding has
    // to be detected again and not only the text read again.
    WriteBytes(Path("s.ini"), "[Vemorin]\nK=three\n");
    EXPECT_EQ(Read(reader, "K"), "three");
    fsys::remove(Path("s.ini"));
    EXPECT_EQ(Read(reader, "K"), "<none>");
    // The store that wrote the value must not answer from its own last write either.
    EXPECT_EQ(Read(writer, "K"), "<none>");
}

TEST_F(IniSettingsTest, HeldWritesReachTheFileTogetherOnCommit)
{
    CIniSettings store(Path("s.ini"));
    store.WriteSectionString("Vemorin", "A", "old");
    const std::string before = ReadBytes(Path("s.ini"));
    store.BeginWrites();
    EXPECT_EQ(store.WriteSectionString("Vemorin", "A", "new"), 1);
    EXPECT_EQ(store.WriteSectionInt("Vemorin", "B", 2), 1);
    // The store that holds the writes already answers with the new value, while the file keeps its
    // old bytes until the commit.
    EXPECT_EQ(Read(store, "A"), "new");
    EXPECT_EQ(ReadBytes(Path("s.ini")), before);
    EXPECT_EQ(store.CommitWrites(), 1);
    EXPECT_EQ(ReadBytes(Path("s.ini")), Utf16LeFile("[Vemorin]\r\nA=new\r\nB=2\r\n"));
    // Writes go straight to the file again.
    EXPECT_EQ(store.WriteSectionString("Vemorin", "A", "last"), 1);
    EXPECT_EQ(ReadBytes(Path("s.ini")), Utf16LeFile("[Vemorin]\r\nA=last\r\nB=2\r\n"));
}

// The pair is the text behind "K=" and the number expected from it.
class ReadIntTest : public IniSettingsTest, public ::testing::WithParamInterface<std::pair<std::string, int>> { };

TEST_P(ReadIntTest, TakesTheDecimalNumberAtTheStart)
{
    WriteBytes(Path("s.ini"), "[Vemorin]\nK=" + GetParam().first + "\n");
    CIniSettings store(Path("s.ini"));
    int value = 0;
    // The answer is 1 for "abc" too: a value without digits reads as 0, unlike a missing key,
    // which gives the default. The result code therefore does not tell whether a number was there.
    EXPECT_EQ(store.ReadSectionInt("Vemorin", "K", 77, value), 1);
    EXPECT_EQ(value, GetParam().second);
}

// The number is taken modulo 2^32 and then read as signed: 4294967295 is 2^32 - 1 and becomes -1,
// 2147483648 is 2^31 and becomes INT32_MIN. Leading blanks and a pair of quotes do not count, and
// parsing stops at the first character that is not a digit, so "12abc" is 12.
INSTANTIATE_TEST_SUITE_P(Values, ReadIntTest,
                         ::testing::Values(std::pair{"12abc", 12}, std::pair{"-7", -7}, std::pair{"abc", 0},
                                           std::pair{"", 77}, std::pair{"  42", 42}, std::pair{"\"5\"", 5},
                                           std::pair{"4294967295", -1}, std::pair{"2147483648", INT32_MIN}),
                         [](const auto& p) { return CaseName(p.param.first); });

TEST_F(IniSettingsTest, NegativeIntegersAreWrittenUnsignedAndReadBack)
{
    CIniSettings store(Path("s.ini"));
    store.WriteSectionInt("Vemorin", "K", -1);
    // The text is 2^32 - 1 in decimal, so anyone who reads the key as a string sees no minus sign.
    // ReadSectionInt wraps it back to -1.
    EXPECT_EQ(Read(store, "K"), "4294967295");
    int value = 0;
    store.ReadSectionInt("Vemorin", "K", 0, value);
    EXPECT_EQ(value, -1);
}

TEST_F(IniSettingsTest, AValueOfSizeMinusTwoCharactersCountsAsNotFitting)
{
    WriteBytes(Path("s.ini"),
               "[Vemorin]\nSix=abcdef\nFive=abcde\nTen=abcdefghij\nUmlauts=\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\n");
    CIniSettings store(Path("s.ini"));
    std::string out;
    // Size 8 allows 7 characters to be returned but only 5 to count as fitting. With its 6
    // characters abcdef comes back whole and the answer is still 0, so a 0 does not prove that
    // text was lost.
    EXPECT_EQ(store.ReadSectionString("Vemorin", "Six", "", out, 8), 0);
    EXPECT_EQ(out, "abcdef");
    EXPECT_EQ(store.ReadSectionString("Vemorin", "Five", "", out, 8), 1);
    EXPECT_EQ(out, "abcde");
    EXPECT_EQ(store.ReadSectionString("Vemorin", "Ten", "", out, 8), 0);
    EXPECT_EQ(out, "abcdefg");
    // Sizes count characters, not bytes.
    EXPECT_EQ(store.ReadSectionString("Vemorin", "Umlauts", "", out, 4), 0);
    EXPECT_EQ(out, "\xC3\xA4\xC3\xA4\xC3\xA4");
    // The default is cut by the same rule as a stored value: 3 of its 8 characters are left for
    // size 4.
    EXPECT_EQ(store.ReadSectionString("Vemorin", "Missing", "defaults", out, 4), 0);
    EXPECT_EQ(out, "def");
    // Size 0 has to be handled apart, since 0 - 1 wraps to the largest value of the unsigned type.
    EXPECT_EQ(store.ReadSectionString("Vemorin", "Six", "", out, 0), 0);
    EXPECT_EQ(out, "");
}

TEST_F(IniSettingsTest, ReadUInt64FallsBackToTheDefault)
{
    WriteBytes(Path("s.ini"),
               "[Default]\nLetters=abc\nMax=18446744073709551615\nOver=18446744073709551616\nLead=12x\n");
    CIniSettings store(Path("s.ini"));
    uint64_t value = 0;
    EXPECT_EQ(store.ReadUInt64("Missing", 9, value), 1);
    EXPECT_EQ(value, 9u);
    // Here text without digits answers 0 and gives the default, whereas ReadSectionInt answers 1
    // and gives 0 for the same text.
    EXPECT_EQ(store.ReadUInt64("Letters", 9, value), 0);
    EXPECT_EQ(value, 9u);
    // This is 2^64, one more than the type can hold. It is neither wrapped to 0 nor clamped to the
    // maximum.
    EXPECT_EQ(store.ReadUInt64("Over", 9, value), 0);
    EXPECT_EQ(value, 9u);
    EXPECT_EQ(store.ReadUInt64("Max", 9, value), 1);
    EXPECT_EQ(value, UINT64_MAX);
    EXPECT_EQ(store.ReadUInt64("Lead", 9, value), 1);
    EXPECT_EQ(value, 12u);
    // 2^40 needs more than 32 bits, so a detour through int on either way would lose it.
    EXPECT_EQ(store.WriteUInt64("Written", 1ull << 40), 1);
    EXPECT_EQ(store.ReadUInt64("Written", 9, value), 1);
    EXPECT_EQ(value, 1ull << 40);
}

TEST_F(IniSettingsTest, BinaryIsHexadecimalText)
{
    CIniSettings store(Path("s.ini"));
    const uint8_t written[] = {0x0A, 0xFF};
    EXPECT_EQ(store.WriteBinary("Blob", written, 2), 1);
    std::string text;
    store.ReadString("Blob", "", text, 64);
    // Each byte takes two upper-case digits with the high one first, so 0x0A keeps its leading
    // zero.
    EXPECT_EQ(text, "0AFF");
    uint8_t bytes[3] = {};
    // Starts at a number that no call here delivers, which shows that count was really set.
    std::size_t count = 9;
    EXPECT_EQ(store.ReadBinary("Blob", bytes, 2, count), 1);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(bytes[0], 0x0A);
    EXPECT_EQ(bytes[1], 0xFF);
    // More text than the capacity holds does not fit.
    EXPECT_EQ(store.ReadBinary("Blob", bytes, 1, count), 0);
    // One of the two bytes would have had room, but count is 0 and not 1: a value that does not
    // fit is not reported in part.
    EXPECT_EQ(count, 0u);

    // Decoding ends at the first pair that is not hexadecimal: 0A gives one byte, ZZ stops it, and
    // the valid 11 behind is not taken. The answer is still 1, so a caller has to compare count
    // with the size it expects.
    store.WriteString("Damaged", "0AZZ11");
    EXPECT_EQ(store.ReadBinary("Damaged", bytes, 3, count), 1);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(bytes[0], 0x0A);
    // A missing key counts as a value of no bytes.
    EXPECT_EQ(store.ReadBinary("Missing", bytes, 3, count), 1);
    EXPECT_EQ(count, 0u);
}

TEST_F(IniSettingsTest, SectionNamesLongerThan259CharactersAreRefused)
{
    CIniSettings store(Path("s.ini"));
    // The refused name must leave the current section as it was.
    EXPECT_EQ(store.SetSectionName(std::string(260, 'x')), 0);
    EXPECT_EQ(store.GetSectionName(), "Default");
    // 259 umlauts are 518 bytes, so the limit is one of characters.
    std::string umlauts;
    for (int i = 0; i < 259; ++i)
        umlauts += "\xC3\xA4";
    EXPECT_EQ(store.SetSectionName(umlauts), 1);
    EXPECT_EQ(store.SetSectionName("Vemorin"), 1);
    store.WriteInt("K", 5);
    int value = 0;
    // WriteInt used the section that was current at that moment; the read names it explicitly, in
    // another case.
    store.ReadSectionInt("vemorin", "k", 0, value);
    EXPECT_EQ(value, 5);
    char buffer[4];
    // Four bytes hold three characters and the final zero. A name that is cut still answers 1,
    // unlike a string read that does not fit.
    EXPECT_EQ(store.CopySectionName(buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "Vem");
}

TEST_F(IniSettingsTest, EnumeratesEverySectionOnceInFileOrder)
{
    std::string content;
    std::vector<std::string> expected;
    // The names add up to 10390 characters, so an enumeration that collected them in a buffer of a
    // few thousand would lose some.
    for (int i = 0; i < 300; ++i) {
        expected.push_back("Section number " + std::to_string(i) + " with a long name");
        content += "[" + expected.back() + "]\nK=1\n";
    }
    // This is the first section's name in capitals. It has to be recognised as the same section
    // after 299 others and not be reported again.
    content += "[SECTION NUMBER 0 WITH A LONG NAME]\nL=2\n";
    WriteBytes(Path("s.ini"), content);
    CIniSettings store(Path("s.ini"));
    std::vector<std::string> names;
    // The callback captures nothing and reaches the list through the user pointer. Returning 1
    // asks for the next name.
    auto collect = [](const std::string& name, void* user) {
        static_cast<std::vector<std::string>*>(user)->push_back(name);
        return 1;
    };
    EXPECT_EQ(store.EnumSectionNames(collect, &names), 1);
    EXPECT_EQ(names, expected);

    names.clear();
    auto firstThree = [](const std::string& name, void* user) {
        auto* list = static_cast<std::vector<std::string>*>(user);
        list->push_back(name);
        // The third name is stored before 0 is returned, so the list ends with three entries and
        // not two.
        return list->size() < 3 ? 1 : 0;
    };
    store.EnumSectionNames(firstThree, &names);
    EXPECT_EQ(names.size(), 3u);
}

class ValueRoundTripTest : public IniSettingsTest, public ::testing::WithParamInterface<std::string> { };

TEST_P(ValueRoundTripTest, ReadsBackWhatWasWritten)
{
    CIniSettings store(Path("s.ini"));
    ASSERT_EQ(store.WriteSectionString("Vemorin", "K", GetParam()), 1);
    // The longest value has 5000 characters, which the usual size of 512 would cut.
    EXPECT_EQ(Read(store, "K", "<none>", 8192), GetParam());
}

// Blanks at the ends and one pair of outer quotes are dropped on reading, so values that have them
// must be written in a form that survives this. The value with two quoted words begins and ends
// with a quote although these do not belong together.
INSTANTIATE_TEST_SUITE_P(Values, ValueRoundTripTest,
                         ::testing::Values("", "plain", "  leading", "trailing\t", "\"quoted\"", "'x'",
                                           "\"/opt/my editor/ed\" \"--new\"", "a=b;c", "[x]", std::string(5000, 'v')),
                         NamedByText());

TEST_F(IniSettingsTest, QuotesWrittenByHandAreRemoved)
{
    // A matching pair of either kind is removed, and the blank inside it is kept. A quote without
    // a partner belongs to the value.
    WriteBytes(Path("s.ini"), "[Vemorin]\nK=\"spaced value \"\nL='x'\nM=\"half\n");
    CIniSettings store(Path("s.ini"));
    EXPECT_EQ(Read(store, "K"), "spaced value ");
    EXPECT_EQ(Read(store, "L"), "x");
    EXPECT_EQ(Read(store, "M"), "\"half");
}

TEST_F(IniSettingsTest, WritesThatCouldAddLinesAreRefused)
{
    CIniSettings store(Path("s.ini"));
    store.WriteSectionString("Vemorin", "K", "1");
    const std::string before = ReadBytes(Path("s.ini"));
    // Stored as it is, this value would end its line and open a section of its own.
    EXPECT_EQ(store.WriteSectionString("Vemorin", "K", "x\n[Evil]\nK=2"), 0);
    // The length is given because the string would otherwise end at the zero byte.
    EXPECT_EQ(store.WriteSectionString("Vemorin", "K", std::string("a\0b", 3)), 0);
    // The line A=B=1 would read back as key A with the value B=1.
    EXPECT_EQ(store.WriteSectionString("Vemorin", "A=B", "1"), 0);
    // Blanks around a key are dropped on reading, so this one would have no name left.
    EXPECT_EQ(store.WriteSectionString("Vemorin", " ", "1"), 0);
    // A line that begins with a semicolon is a comment, so the key could not be found again.
    EXPECT_EQ(store.WriteSectionString("Vemorin", ";K", "1"), 0);
    // The section name goes into the header line, so a line break in it could smuggle in a key
    // just as one in a value could.
    EXPECT_EQ(store.WriteSectionString("Vemorin\r\nK=3", "K", "1"), 0);
    EXPECT_EQ(ReadBytes(Path("s.ini")), before);
}

namespace {

// A linear congruential generator: the same seed gives the same bytes, so a failure can be
// repeated. The unsigned product wraps by definition. Bits 16 to 23 are used because the lowest
// bits of such a generator repeat after a few steps.
std::string Garbage(std::size_t size, uint32_t seed)
{
    std::string bytes;
    for (std::size_t i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes.push_back(static_cast<char>(seed >> 16));
    }
    return bytes;
}

struct DamagedCase {
    std::string name;
    std::string bytes;
};

void PrintTo(const DamagedCase& c, std::ostream* os)
{
    *os << c.name;
}

} // namespace

class DamagedFileTest : public IniSettingsTest, public ::testing::WithParamInterface<DamagedCase> { };

TEST_P(DamagedFileTest, KeysThatParseSurviveReadsAndWrites)
{
    const std::string damaged = GetParam().bytes;
    WriteBytes(Path("s.ini"), damaged);
    CIniSettings store(Path("s.ini"));
    EXPECT_EQ(Read(store, "Good"), "1");
    EXPECT_EQ(Read(store, "Other"), "two");

    // Adding a line and, further down, replacing one both go through a damaged file. The reads
    // after each show that the keys around the change are still found.
    ASSERT_EQ(store.WriteSectionString("Vemorin", "New", "3"), 1);
    EXPECT_EQ(Read(store, "Good"), "1");
    EXPECT_EQ(Read(store, "Other"), "two");
    EXPECT_EQ(Read(store, "New"), "3");
    ASSERT_EQ(store.WriteSectionString("Vemorin", "Good", "4"), 1);
    EXPECT_EQ(Read(store, "Good"), "4");
    EXPECT_EQ(Read(store, "Other"), "two");
    // The damage itself is kept: the file only grew by the lines written.
    EXPECT_GT(ReadBytes(Path("s.ini")).size(), damaged.size());
}

// In nul_bytes the value of Good ends at its zero byte, so the tail behind it is not read. In
// utf16_garbage the two keys are in two sections of the same name, so the search must go on after
// the first; its garbage has an even size, which keeps the text behind it on unit boundaries.
INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedFileTest,
    ::testing::Values(
        DamagedCase{"binary_garbage", Garbage(65536, 7) + "\n[Vemorin]\nGood=1\nOther=two\n" + Garbage(65536, 11)},
        DamagedCase{"nul_bytes", "\0\0\0\n[Vemorin]\nGood=1\0tail\nOther=two\n\0"s},
        DamagedCase{"no_final_newline", "[Vemorin]\nGood=1\nOther=two"},
        DamagedCase{"huge_line", "[Vemorin]\nGood=1\n" + std::string(3 << 20, 'x') + "\nOther=two\n"},
        DamagedCase{"utf16_odd_byte_count", Utf16LeFile("[Vemorin]\nGood=1\nOther=two\n") + "\x41"},
        DamagedCase{"utf16_garbage", Utf16LeFile("") + Garbage(4000, 3) + Utf16Le("\n[Vemorin]\nGood=1\n") +
                                         Garbage(4000, 5) + Utf16Le("\n[Vemorin]\nOther=two")},
        DamagedCase{"utf16_lone_surrogate",
                    Utf16LeFile("[Vemorin]\nGood=1\nBad=") + "\x00\xD8"s + Utf16Le("x\nOther=two\n")},
        DamagedCase{"byte_order_mark_only", "\xFF\xFE" + Utf16Le("[Vemorin]\r\nGood=1\r\nOther=two")},
        DamagedCase{"latin1_bytes", "[Vemorin]\nGood=1\nName=caf\xE9\nOther=two\n"}),
    [](const auto& p) { return p.param.name; });

TEST_F(IniSettingsTest, FilesThatCannotBeUsedGiveDefaultsAndRefuseWrites)
{
    fsys::create_directory(Path("dir.ini"));
    // A plain file in the place of a folder, so that plain/sub can be neither found nor created.
    std::ofstream(Path("plain")) << "x";
    // Opening a pipe for reading normally waits for a writer, so a store that treated it like a
    // file would hang here.
    ASSERT_EQ(mkfifo(Path("fifo.ini").c_str(), 0600), 0);
    fsys::path big = Path("big.ini");
    WriteBytes(big.string(), "[Vemorin]\nK=1\n");
    // The file grows by zero bytes to one byte over the limit. Its first lines would still parse,
    // but it has to be refused as a whole.
    fsys::resize_file(big, CIniFile::kMaxFileBytes + 1);
    // The constructor must cope with each of these paths; the trouble shows only in the defaults
    // and the refused writes.
    for (std::string path : {Path("dir.ini"), Path("fifo.ini"), Path("plain/sub/s.ini"), big.string(),
                             Path(std::string(kPathBufferSize, 'p'))}) {
        CIniSettings store(path);
        EXPECT_EQ(Read(store, "K", "dflt"), "dflt") << path.substr(0, 80);
        EXPECT_EQ(store.WriteSectionString("Vemorin", "K", "2"), 0) << path.substr(0, 80);
    }
    // The refused write must not have cut the large file down to the part that would parse.
    EXPECT_EQ(fsys::file_size(big), CIniFile::kMaxFileBytes + 1);
    CIniSettings tooLong(Path(std::string(kPathBufferSize, 'p')));
    EXPECT_EQ(tooLong.GetFilePath(), "");
}

TEST_F(IniSettingsTest, WritesReplaceTheFileWholeKeepingItsModeAndRefuseLinks)
{
    fsys::create_directory(Path("real"));
    CIniSettings store(Path("real/s.ini"));
    // This mode is stricter than the one a new file commonly gets, so a replacement that did not
    // copy the mode would be noticed.
    chmod(Path("real/s.ini").c_str(), 0600);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(store.WriteSectionInt("Vemorin", "K" + std::to_string(i), i), 1);
    EXPECT_EQ(fsys::status(Path("real/s.ini")).permissions() & fsys::perms::all,
              fsys::perms::owner_read | fsys::perms::owner_write);
    // A whole replacement goes through a second file, and after five writes none of these may be
    // left in the folder.
    std::vector<std::string> left;
    for (const auto& entry : fsys::directory_iterator(Path("real")))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"s.ini"});

    // A link in the file's place could lead to somebody else's file: it is neither read nor
    // written through.
    const std::string before = ReadBytes(Path("real/s.ini"));
    fsys::create_symlink(Path("real/s.ini"), Path("link.ini"));
    CIniSettings linked(Path("link.ini"));
    int value = 0;
    linked.ReadSectionInt("Vemorin", "K4", -1, value);
    // K4 is 4 in the real file, so -1 shows that the link was not followed.
    EXPECT_EQ(value, -1);
    EXPECT_EQ(linked.WriteSectionInt("Vemorin", "K0", 9), 0);
    // The link itself must survive too: putting a new file in its place would spare the target and
    // still count as a write.
    EXPECT_TRUE(fsys::is_symlink(Path("link.ini")));
    EXPECT_EQ(ReadBytes(Path("real/s.ini")), before);
}
