/*
 * Checks how an INI file's encoding is recognised from its bytes and how text passes through each
 * of the six encodings. DetectIniEncoding gets whole files built from one sample text, with and
 * without a byte order mark. EncodeIniText and DecodeIniText then run as a pair, so that a value
 * that is not valid UTF-8 must still come back byte for byte. The last test hands the UTF-16
 * decoder raw units, some of them malformed.
 */
#include "settings/IniEncoding.h"

#include "app/Utf16File.h"
#include "common/TempFolderTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// UTF-8 text as UTF-16BE bytes.
std::string Utf16Be(std::string_view utf8)
{
    std::string bytes;
    for (char16_t unit : text::Utf8ToUtf16(utf8)) {
        // The high byte goes first, so U+00E4 becomes 00 E4. A character beyond U+FFFF arrives as
        // two units, whose order stays as it is.
        bytes.push_back(static_cast<char>(unit >> 8));
        bytes.push_back(static_cast<char>(unit & 0xFF));
    }
    return bytes;
}

const std::string kLines = "[Vemorin]\r\nDatabase=/srv/\xC3\xA4.mgc\r\n";

struct DetectionCase {
    // Becomes the end of the test's name, which GoogleTest limits to letters, digits and
    // underscores and wants unique within the suite.
    const char* name;
    std::string bytes;
    IniEncoding encoding;
};

// GoogleTest finds this by the argument's namespace; without it a failing case would be printed as
// raw bytes.
void PrintTo(const DetectionCase& c, std::ostream* out)
{
    *out << c.name;
}

class DetectionTest : public ::testing::TestWithParam<DetectionCase> { };

} // namespace

TEST_P(DetectionTest, TellsTheEncodingFromTheMarkOrTheFirstUnits)
{
    EXPECT_EQ(DetectIniEncoding(GetParam().bytes), GetParam().encoding);
}

// Without a mark the zero bytes decide: "[" is 5B 00 in little endian and 00 5B in big endian. One
// unit, 4B 00, is enough for that, while a file that begins with a unit of two zero bytes, as the
// last two do, counts as UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Files, DetectionTest,
    ::testing::Values(DetectionCase{"utf8", kLines, IniEncoding::Utf8},
                      DetectionCase{"utf8_bom", "\xEF\xBB\xBF" + kLines, IniEncoding::Utf8Bom},
                      DetectionCase{"utf16le_bom", Utf16LeFile(kLines), IniEncoding::Utf16LeBom},
                      DetectionCase{"utf16le", Utf16Le(kLines), IniEncoding::Utf16Le},
                      DetectionCase{"utf16be_bom", "\xFE\xFF" + Utf16Be(kLines), IniEncoding::Utf16BeBom},
                      DetectionCase{"utf16be", Utf16Be(kLines), IniEncoding::Utf16Be},
                      DetectionCase{"utf16le_of_one_character", Utf16Le("K"), IniEncoding::Utf16Le},
                      DetectionCase{"empty", "", IniEncoding::Utf8},
                      DetectionCase{"utf8_with_nul_bytes", "\0\0\0\n[Vemorin]\nK=1\0x\n"s, IniEncoding::Utf8},
                      DetectionCase{"zeros", std::string(64, '\0'), IniEncoding::Utf8}),
    [](const auto& p) { return std::string(p.param.name); });

namespace {

struct EncodingCase {
    const char* name;
    IniEncoding encoding;
};

void PrintTo(const EncodingCase& c, std::ostream* out)
{
    *out << c.name;
}

class TextCodingTest : public ::testing::TestWithParam<EncodingCase> { };

const EncodingCase kEncodings[] = {
    {"utf8", IniEncoding::Utf8},       {"utf8_bom", IniEncoding::Utf8Bom},
    {"utf16le", IniEncoding::Utf16Le}, {"utf16le_bom", IniEncoding::Utf16LeBom},
    {"utf16be", IniEncoding::Utf16Be}, {"utf16be_bom", IniEncoding::Utf16BeBom},
};

} // namespace

// Values are byte strings: whatever the file's encoding, text written reads back unchanged.
TEST_P(TextCodingTest, EveryByteStringReadsBackAsWritten)
{
    const IniEncoding encoding = GetParam().encoding;
    // In UTF-16 a byte that is not UTF-8 is held as a surrogate, 0xE9 as DCE9, and ED B3 A9 spells
    // that same surrogate in UTF-8. The two must stay apart, or those three bytes would read back
    // as one.
    const std::vector<std::string> texts = {
        "",
        "plain",
        "/srv/\xC3\xA4 \xE2\x82\xAC \xF0\x9F\x98\x80", // two-, three- and four-byte characters
        "/data/caf\xE9/\xFF.mgc", // Latin-1
        "\xEF\xBF\xBD", // U+FFFD itself
        "\xED\xA0\x80\xED\xB0\x80", // surrogates written as UTF-8
        "\xED\xB3\xA9", // the very surrogate an escaped 0xE9 uses
        "\xC3", // a cut character
        "\xF0\x9F\x98", // a cut four-byte character
        "\x80\xBF\xC0\xC1\xF5\xFE", // bytes that never start a character
    };
    for (const std::string& text : texts) {
        const std::string bytes = EncodeIniText(encoding, text);
        // An odd byte would decode as U+FFFD, so the encoder has to return whole units.
        EXPECT_EQ(bytes.size() % IniCodeUnitSize(encoding), 0u);
        EXPECT_EQ(DecodeIniText(encoding, bytes), text);
    }
    // In ascending order no byte from 0x80 up is part of a valid character: 0xC2, for one, is
    // followed by 0xC3 and not by a continuation byte. Each of them therefore needs the escape.
    std::string everyByte;
    for (int byte = 1; byte < 256; ++byte)
        everyByte.push_back(static_cast<char>(byte));
    EXPECT_EQ(DecodeIniText(encoding, EncodeIniText(encoding, everyByte)), everyByte);
}

INSTANTIATE_TEST_SUITE_P(Encodings, TextCodingTest, ::testing::ValuesIn(kEncodings),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Utf16TextTest, UnpairedSurrogatesAndAnOddByteReadAsReplacementCharacters)
{
    const std::string replacement = "\xEF\xBF\xBD";
    // The literal is split because B right after \xD8 would be taken as another hexadecimal digit.
    // The units are 0041, D800 and 0042, and D800 has no low surrogate behind it.
    EXPECT_EQ(DecodeIniText(IniEncoding::Utf16Le, "A\0\x00\xD8"s
                                                  "B\0"s),
              "A" + replacement + "B");
    // DC10 is a low surrogate with no high one before it.
    EXPECT_EQ(DecodeIniText(IniEncoding::Utf16Be, "\xDC\x10\0A"s), replacement + "A");
    // The bytes 41 00 42 are one unit and half of another. They carry no mark although the
    // encoding has one, and decode all the same.
    EXPECT_EQ(DecodeIniText(IniEncoding::Utf16LeBom, "A\0B"s), "A" + replacement);
    // A file written elsewhere keeps its paired characters.
    EXPECT_EQ(DecodeIniText(IniEncoding::Utf16Le, Utf16Le("\xF0\x9F\x98\x80")), "\xF0\x9F\x98\x80");
}
