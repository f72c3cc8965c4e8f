// The library's best match against Debian's `file` on the same items: description, MIME type,
// extensions and MIME encoding must be the ones `file` prints.

#include "LoadedLibrary.h"
#include "common/CaseName.h"
#include "common/FileBytes.h"
#include "common/TempFolder.h"
#include "common/TextFixtures.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>

#include <cctype>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

const unsigned char kPng[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
                              0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
                              0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78,
                              0x9C, 0x63, 0x00, 0x01, 0x00, 0x00, 0x05, 0x00, 0x01, 0x0D, 0x0A, 0x2D, 0xB4, 0x00,
                              0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// Binding creates the file-system entry, which is all the samples need; nobody listens on it. The
// address is zeroed first, and snprintf cuts a path that does not fit sun_path while still ending
// it with a NUL.
void Bind(const fs::path& p)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", p.c_str());
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    close(fd); // the socket file stays
}

class Samples {
public:
    Samples()
    {
        folder_.MakeDirectory("folder");
        folder_.Write("image.png", std::string_view(reinterpret_cast<const char*>(kPng), sizeof kPng));
        folder_.Write("script", "#!/bin/sh\necho \"hello\"\n");
        fs::permissions(folder_.Path("script"), fs::perms::owner_all);
        folder_.Write("utf8.txt", "Gr\xC3\xBC\xC3\x9F"
                                  "e aus K\xC3\xB6ln\n");
        folder_.Write("utf16.txt", std::string("\xFF\xFEh\0i\0\r\0\n\0", 10));
        folder_.Write("crlf.txt", "one\r\ntwo\r\n");
        folder_.Write("empty", "");
        fs::copy_file("/bin/ls", folder_.Path("\xFF\xFE-not-utf8"));
        fs::create_symlink(folder_.Path("image.png"), folder_.Path("link"));
        fs::create_symlink(folder_.Path("nowhere"), folder_.Path("dangling"));
        mkfifo((folder_.Path("fifo")).c_str(), 0644);
        Bind(folder_.Path("socket"));
        folder_.Write("nul-padded.txt", std::string("hello world\n\0\0\0\0\0\0", 18));
        // An empty gzip stream: its rule prints the original size after the named block it used.
        folder_.Write("tiny.gz", std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03\x03\0\0\0\0\0\0\0\0\0", 20));
        // Answers of libmagic's built-in tests, whose MIME type its MIME pass alone would print.
        folder_.Write("data.json", "{\"a\": [1, 2, {\"b\": null}]}\n");
        folder_.Write("lines.ndjson", "{\"a\":1}\n{\"b\":2}\n");
        folder_.Write("table.csv", "a,b,c\n1,2,3\n4,5,6\n");
        folder_.Write("setuid.txt", "hello world\n");
        fs::permissions(folder_.Path("setuid.txt"), fs::perms::set_uid, fs::perm_options::add);
        // Answers that libmagic gives from the name and status alone, or that it joins to them.
        folder_.MakeDirectory("sticky-folder");
        fs::permissions(folder_.Path("sticky-folder"), fs::perms::all | fs::perms::sticky_bit);
        folder_.Write("set-id-script", "#!/bin/sh\necho hi\n");
        fs::permissions(folder_.Path("set-id-script"), fs::perms::owner_all | fs::perms::set_uid | fs::perms::set_gid);
        std::string noise(300, '\0');
        for (size_t i = 0; i < noise.size(); ++i)
            noise[i] = static_cast<char>((i * 7919 + 13) % 251);
        folder_.Write("setgid-data", noise);
        fs::permissions(folder_.Path("setgid-data"), fs::perms::set_gid, fs::perm_options::add);
        folder_.Write("setuid-empty", "");
        fs::permissions(folder_.Path("setuid-empty"), fs::perms::set_uid, fs::perm_options::add);
        folder_.Write("setuid-byte", "x");
        fs::permissions(folder_.Path("setuid-byte"), fs::perms::set_uid, fs::perm_options::add);
        fs::create_symlink("image.png", folder_.Path("relative-link"));
        fs::create_symlink(folder_.Path("folder"), folder_.Path("folder-link"));
        folder_.Write("odd\x01name\xE9", "odd\n");
        fs::create_symlink("odd\x01name\xE9", folder_.Path("odd-link"));
        fs::create_symlink("gone\x01\xE9\n", folder_.Path("odd-dangling"));
        // Texts that a binary rule without a MIME type describes: libmagic's MIME and extension
        // passes take them from its text tests.
        folder_.Write("maps.h", CHeaderWithMapMark());
        folder_.Write("subtitles-be.srt", Utf32Subtitles(true));
        folder_.Write("subtitles-le.srt", Utf32Subtitles(false));
    }
    std::string Path(const std::string& name) const { return folder_.Path(name); }

private:
    CTempFolder folder_;
};

// The static is built on the first call and kept until the program ends, so all tests share one
// folder and a run that needs no sample creates none. The test tables hold only names, so listing
// the tests does not build it either.
const Samples& TheSamples()
{
    static Samples samples;
    return samples;
}

// Turns a table entry into a path: an absolute name is an item of the machine, any other lies in
// the sample folder. The item need not exist, which lets tests write new files there or ask for
// missing ones.
std::string SamplePath(const std::string& name)
{
    if (name[0] == '/')
        return name;
    return TheSamples().Path(name);
}

// A cookie on the staged database for each test of a table.
template <class Param>
class StagedCookie : public ::testing::TestWithParam<Param> {
protected:
    // Checks the cookie before loading, and reports the library's own error text if the load
    // fails; after either failure gtest does not run the test body.
    void SetUp() override
    {
        cookie_ = Library().open(0);
        ASSERT_NE(cookie_, nullptr);
        ASSERT_EQ(Library().load(cookie_, (ExecutableFolder() + "magic.mgc").c_str()), 0) << Library().error(cookie_);
    }
    void TearDown() override { Library().close(cookie_); }
    void* cookie_ = nullptr;
};

using AgainstFile = StagedCookie<std::string>;
using OneRule = StagedCookie<std::string>;

// One identification by the library is held against separate runs of `file`, one for each kind of
// answer. Both sides use the staged database, so a difference comes from the code and not from the
// entries.
TEST_P(AgainstFile, BestMatchEqualsFileAnswers)
{
    const std::string path = SamplePath(GetParam());
    struct stat present { };
    // lstat looks at the item itself; stat would follow the broken links and skip them as if they
    // were absent.
    if (lstat(path.c_str(), &present) != 0)
        GTEST_SKIP() << path << " is not on this machine";
    const std::string db = ExecutableFolder() + "magic.mgc";
    const Identified id = ReadExtended(cookie_, Library().file(cookie_, path.c_str()));
    ASSERT_EQ(id.matches.size(), 1u);
    // `file` prints an error where libmagic has no answer (the encoding of a broken link). For
    // anything but a regular file libmagic's extension pass has no answer of its own: it goes
    // on to open the path and prints prose ("writable, no read permission") or what the
    // target of a link holds. Such items have no extension.
    struct stat st { };
    // -b leaves out the file name, so the output is the answer alone, and "--" ends the options.
    std::string ext = RunProgram({"file", "-m", db, "-b", "--extension", "--", path});
    if (ext == "???" || lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        ext.clear();
    std::string encoding = RunProgram({"file", "-m", db, "-b", "--mime-encoding", "--", path});
    // rfind with position 0 can match only at the start, so this tests for a prefix; an answer
    // with the word further on would be kept.
    if (encoding.rfind("ERROR:", 0) == 0)
        encoding.clear();
    EXPECT_EQ(id.answer, RunProgram({"file", "-m", db, "-b", "--", path}));
    // With a single match, its description is the whole answer.
    EXPECT_EQ(id.matches[0].description, id.answer);
    EXPECT_EQ(id.matches[0].mime, RunProgram({"file", "-m", db, "-b", "--mime-type", "--", path}));
    EXPECT_EQ(id.matches[0].extensions, ext);
    EXPECT_EQ(id.encoding1, encoding);
}

// Every match as `file -k` prints them, joined by its separator.
TEST_P(AgainstFile, EveryMatchEqualsFileK)
{
    const std::string path = SamplePath(GetParam());
    struct stat present { };
    if (lstat(path.c_str(), &present) != 0)
        GTEST_SKIP() << path << " is not on this machine";
    const std::string db = ExecutableFolder() + "magic.mgc";
    // Set after the load, so the flag is applied to a database already in place; it is the
    // counterpart of -k below.
    ASSERT_EQ(Library().setflags(cookie_, LM64_CONTINUE), 0);
    const Identified id = ReadExtended(cookie_, Library().file(cookie_, path.c_str()));
    EXPECT_EQ(id.answer, RunProgram({"file", "-m", db, "-b", "-k", "--", path}));
}

// libmagic's -k output starts a new line where a rule goes on printing after a named block it
// used; that line is still the rule's match. Here one rule matches: its match is `file`'s answer.
TEST_P(OneRule, EveryMatchListsItOnce)
{
    const std::string path = SamplePath(GetParam());
    if (access(path.c_str(), R_OK) != 0)
        GTEST_SKIP() << path << " is not on this machine";
    const std::string db = ExecutableFolder() + "magic.mgc";
    ASSERT_EQ(Library().setflags(cookie_, LM64_CONTINUE), 0);
    const Identified id = ReadExtended(cookie_, Library().file(cookie_, path.c_str()));
    const std::string k = RunProgram({"file", "-m", db, "-b", "-k", "--", path});
    EXPECT_EQ(id.answer, k);
    ASSERT_NE(k.find("\\012- "), std::string::npos) << "libmagic separates the rule's output: " << k;
    ASSERT_EQ(id.matches.size(), 1u) << id.answer;
    EXPECT_EQ(id.matches[0].description, RunProgram({"file", "-m", db, "-b", "--", path}));
}

// The parameters hold slashes, dots and raw bytes, which gtest does not accept in test names, so
// each goes through CaseName. The results must differ from one another, as gtest refuses duplicate
// names.
std::string SampleName(const ::testing::TestParamInfo<std::string>& info)
{
    return CaseName(info.param);
}

INSTANTIATE_TEST_SUITE_P(Samples, AgainstFile,
                         ::testing::Values("/bin/ls", "/usr/lib/x86_64-linux-gnu/libmagic.so.1",
                                           // executable but no PIE, and set-id: the MIME
                                           // choice follows libmagic, not the mode bits
                                           "/usr/lib/x86_64-linux-gnu/libc.so.6", "/usr/bin/passwd",
                                           "/usr/share/doc/libmagic1/changelog.Debian.gz", "image.png", "script",
                                           "utf8.txt", "utf16.txt", "crlf.txt", "empty", "folder", "link",
                                           "\xFF\xFE-not-utf8", "/dev/null", "dangling", "fifo", "socket",
                                           "nul-padded.txt", "setuid.txt", "sticky-folder", "set-id-script",
                                           "setgid-data", "setuid-empty", "setuid-byte", "relative-link", "folder-link",
                                           "odd-link", "odd-dangling", "/dev/loop0", "data.json", "lines.ndjson",
                                           "table.csv", "maps.h", "subtitles-be.srt", "subtitles-le.srt"),
                         SampleName);

INSTANTIATE_TEST_SUITE_P(Samples, OneRule,
                         ::testing::Values("tiny.gz", "/bin/ls", "/usr/share/doc/libmagic1/changelog.Debian.gz"),
                         SampleName);

// An answer libmagic gives from the file's status is its own test, no rule of the database.
using StatusAnswer = StagedCookie<std::string>;

TEST_P(StatusAnswer, IsABuiltInTest)
{
    ASSERT_NE(Library().file(cookie_, SamplePath(GetParam()).c_str()), nullptr);
    MagicExtendedResults r{};
    Library().extended(cookie_, &r);
    ASSERT_EQ(r.match_count, 1u);
    EXPECT_EQ(r.matches[0].origin, static_cast<uint32_t>(LM64_ORIGIN_BUILTIN)) << r.matches[0].description;
    EXPECT_EQ(r.matches[0].source_file, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Samples, StatusAnswer, ::testing::Values("empty", "folder", "link", "fifo", "/dev/null"),
                         SampleName);

// Every answer costs libmagic one identification: the text test and the MIME type and
// extensions of a built-in test's answer are worked out without asking it again.
class OneLibmagicCall : public AgainstFile { };

// The derived class exists to have a table of its own: gtest ties tests to the fixture they name,
// so the comparisons of AgainstFile are not run again here.
TEST_P(OneLibmagicCall, PerIdentifiedFile)
{
    // The counter is read on both sides of the identification and only the difference counts, so
    // whatever the load added does not matter.
    size_t before = 0, after = 0;
    ASSERT_EQ(Library().getparam(cookie_, LM64_PARAM_LIBMAGIC_CALLS, &before), 0);
    // Reading the extended results lies between the two counter reads as well, so a further
    // question to libmagic made at that point would be counted too.
    ReadExtended(cookie_, Library().file(cookie_, SamplePath(GetParam()).c_str()));
    ASSERT_EQ(Library().getparam(cookie_, LM64_PARAM_LIBMAGIC_CALLS, &after), 0);
    EXPECT_EQ(after - before, 1u);
}

INSTANTIATE_TEST_SUITE_P(Samples, OneLibmagicCall,
                         ::testing::Values("/bin/ls", "image.png", "script", "utf8.txt", "utf16.txt", "nul-padded.txt",
                                           "data.json", "lines.ndjson", "table.csv"),
                         SampleName);

// libmagic's MIME pass names an empty buffer application/x-empty, and its extension pass has
// nothing for it.
TEST(EmptyBuffer, IsEmptyWithItsMimeTypeFromOneLibmagicCall)
{
    void* cookie = Library().open(0);
    ASSERT_EQ(Library().load(cookie, (ExecutableFolder() + "magic.mgc").c_str()), 0);
    size_t before = 0, after = 0;
    ASSERT_EQ(Library().getparam(cookie, LM64_PARAM_LIBMAGIC_CALLS, &before), 0);
    // A valid pointer with length 0, so this is the empty buffer and not a missing one.
    const Identified id = ReadExtended(cookie, Library().buffer(cookie, "", 0));
    ASSERT_EQ(Library().getparam(cookie, LM64_PARAM_LIBMAGIC_CALLS, &after), 0);
    EXPECT_EQ(after - before, 1u);
    ASSERT_EQ(id.matches.size(), 1u);
    EXPECT_EQ(id.matches[0].description, "empty");
    EXPECT_EQ(id.matches[0].mime, "application/x-empty");
    EXPECT_EQ(id.matches[0].extensions, "");
    Library().close(cookie);
}

// Text that a file prints through a description ("a %s script") stays text: it neither starts
// a match of its own where it holds libmagic's separator, nor loses characters where it holds
// what looks like a tag of the database.
struct ForgeryCase {
    // Names the test and, after "forged-", the file it writes, so it must be unique and hold only
    // letters, digits or underscores.
    const char* name;
    const char* firstLine;
    size_t matches; // with every match listed
};

// gtest finds this overload through the type and shows the case by its name when a test fails,
// instead of dumping the struct's bytes.
void PrintTo(const ForgeryCase& c, std::ostream* os)
{
    *os << c.name;
}

class ForgedText : public ::testing::TestWithParam<ForgeryCase> { };

// Identifies the same file twice with one cookie, first for the best match and then for every
// match, and holds each answer against `file` with and without -k.
TEST_P(ForgedText, StaysInsideItsMatch)
{
    const std::string path = SamplePath(std::string("forged-") + GetParam().name);
    // The forged line comes first, because the interpreter named there is the text that the
    // description repeats.
    WriteBytes(path, std::string(GetParam().firstLine) + "\necho hi\n");
    const std::string db = ExecutableFolder() + "magic.mgc";
    void* cookie = Library().open(0);
    ASSERT_EQ(Library().load(cookie, db.c_str()), 0);
    const Identified best = ReadExtended(cookie, Library().file(cookie, path.c_str()));
    ASSERT_EQ(best.matches.size(), 1u) << best.answer;
    EXPECT_EQ(best.matches[0].description, RunProgram({"file", "-m", db, "-b", "--", path}));
    ASSERT_EQ(Library().setflags(cookie, LM64_CONTINUE), 0);
    const Identified every = ReadExtended(cookie, Library().file(cookie, path.c_str()));
    EXPECT_EQ(every.answer, RunProgram({"file", "-m", db, "-b", "-k", "--", path}));
    // If the forged separator were taken for a real one, the list would hold one match more than
    // expected.
    ASSERT_EQ(every.matches.size(), GetParam().matches) << every.answer;
    // A match cut at the forged separator would begin with "PNG image data". The same words
    // further inside a description are right, since they belong to the quoted line.
    for (const Match& m : every.matches)
        EXPECT_EQ(m.description.rfind("PNG", 0), std::string::npos) << m.description;
    Library().close(cookie);
}

// The backslashes are doubled, so the file holds the characters \012 as typed text and no newline;
// that is also how libmagic writes its separator. The second case puts a tag right after the
// separator, the third has a tag alone.
INSTANTIATE_TEST_SUITE_P(Scripts, ForgedText,
                         ::testing::Values(ForgeryCase{"Separator", "#!/usr/bin/env \\012- PNG image data", 2},
                                           ForgeryCase{"SeparatorAndTag",
                                                       "#!/usr/bin/env \\012- \\001001\\002PNG image data", 2},
                                           ForgeryCase{"Tag", "#!/usr/bin/env tool\\001001\\002", 2}),
                         [](const auto& test) { return std::string(test.param.name); });

// Items that cannot be looked at give libmagic's text as a message, without extended results.
class MessageAgainstFile : public AgainstFile { };

// There is no lstat check here as in the other tests, since an item that cannot be reached is the
// point. The answer must still be text and not null.
TEST_P(MessageAgainstFile, AnswerEqualsFileAndNoMatchIsGiven)
{
    const std::string path = SamplePath(GetParam());
    const std::string db = ExecutableFolder() + "magic.mgc";
    const char* answer = Library().file(cookie_, path.c_str());
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer, RunProgram({"file", "-m", db, "-b", "--", path}));
    EXPECT_TRUE(ReadExtended(cookie_, answer).matches.empty());
}

// The ways to fail differ: a missing name, one with bytes that need escaping, a path that goes
// through a regular file, a component of 300 characters where Linux file systems commonly allow
// 255, and a path through a broken link.
INSTANTIATE_TEST_SUITE_P(Unreachable, MessageAgainstFile,
                         ::testing::Values("missing", "missing\x01\xE9\n", "image.png/inside",
                                           std::string(300, 'n') + "/x", "dangling/inside"),
                         SampleName);

// The bytes are a C string and end at the first NUL. Text with NULs inside belongs in
// TextTestCase, which keeps a length.
struct TextCase {
    const char* bytes;
    const char* charset;
    const char* terminators;
};

void PrintTo(const TextCase& c, std::ostream* out)
{
    *out << '"' << c.bytes << '"';
}

class TextEncodings : public ::testing::TestWithParam<TextCase> { };

// Goes through the buffer call, so neither a file nor its name or mode plays a part;
// TextTestAgainstFile checks the same two fields for files.
TEST_P(TextEncodings, NamesCharsetAndLineTerminators)
{
    void* cookie = Library().open(0);
    ASSERT_EQ(Library().load(cookie, (ExecutableFolder() + "magic.mgc").c_str()), 0);
    const std::string data = GetParam().bytes;
    const Identified id = ReadExtended(cookie, Library().buffer(cookie, data.data(), data.size()));
    EXPECT_EQ(id.encoding2, GetParam().charset);
    EXPECT_EQ(id.encoding3, GetParam().terminators);
    Library().close(cookie);
}

// Several terminators are listed together, so "mixed\r\nand\n" expects "CRLF, LF", while text
// without any expects "none" and data that is not text expects "unknown" for both fields.
INSTANTIATE_TEST_SUITE_P(
    Texts, TextEncodings,
    ::testing::Values(TextCase{"plain\nlines\n", "ASCII", "LF"}, TextCase{"dos\r\nlines\r\n", "ASCII", "CRLF"},
                      TextCase{"old\rmac\r", "ASCII", "CR"}, TextCase{"mixed\r\nand\n", "ASCII", "CRLF, LF"},
                      TextCase{"no terminator", "ASCII", "none"}, TextCase{"caf\xC3\xA9 cr\xC3\xA8me\n", "UTF-8", "LF"},
                      TextCase{"caf\xE9 cr\xE8me\n", "ISO-8859", "LF"},
                      TextCase{"\x7F\x45\x4C\x46\x02\x01\x01\x00\x00\x01\x02\x03", "unknown", "unknown"}),
    [](const auto& p) { return CaseName(p.param.bytes); });

// Every road through libmagic's text test: each character code, trailing NUL bytes, a final CR,
// long lines, escapes and overstriking. The answers are `file`'s; the character set and the
// line terminators are those its text test names.
struct TextTestCase {
    const char* name;
    // A std::string with its own length, so that cases can hold NUL bytes and end in them.
    std::string bytes;
    const char* charset;
    const char* terminators;
};

void PrintTo(const TextTestCase& c, std::ostream* out)
{
    *out << c.name;
}

using TextTestAgainstFile = StagedCookie<TextTestCase>;

// Each case is written to a file first, because `file` has to read the same bytes. Description,
// MIME type and encoding are compared with its output; the character set and terminators come from
// the table, as they are not printed in this form.
TEST_P(TextTestAgainstFile, AnswersAsFileAndNamesItsCode)
{
    const std::string path = SamplePath(std::string("text-test-") + GetParam().name);
    // Fatal, since without the file both sides could agree on the same error message.
    ASSERT_TRUE(WriteBytes(path, GetParam().bytes));
    const std::string db = ExecutableFolder() + "magic.mgc";
    const Identified id = ReadExtended(cookie_, Library().file(cookie_, path.c_str()));
    ASSERT_EQ(id.matches.size(), 1u) << id.answer;
    EXPECT_EQ(id.answer, RunProgram({"file", "-m", db, "-b", "--", path}));
    EXPECT_EQ(id.matches[0].mime, RunProgram({"file", "-m", db, "-b", "--mime-type", "--", path}));
    EXPECT_EQ(id.encoding1, RunProgram({"file", "-m", db, "-b", "--mime-encoding", "--", path}));
    EXPECT_EQ(id.encoding2, GetParam().charset);
    EXPECT_EQ(id.encoding3, GetParam().terminators);
}

// The table records what the text test answers, not what the text holds: the same "h" and newline
// expect "none" in UTF-32LE and "LF" in UTF-32BE. Strings with NULs carry their length, and
// literals are split where a letter such as 'a' or 'b' would be read into the hex escape before
// it. Names are used unchanged as test names.
INSTANTIATE_TEST_SUITE_P(
    Codes, TextTestAgainstFile,
    ::testing::Values(TextTestCase{"Utf7", "+/v8 text\n", "UTF-7", "none"},
                      TextTestCase{"Utf8WithBom", "\xEF\xBB\xBFhello\n", "UTF-8 (with BOM)", "LF"},
                      TextTestCase{"Utf32LittleEndian", std::string("\xFF\xFE\0\0h\0\0\0\n\0\0\0", 12), "UTF-32LE",
                                   "none"},
                      TextTestCase{"Utf32BigEndian", std::string("\0\0\xFE\xFF\0\0\0h\0\0\0\n", 12), "UTF-32BE", "LF"},
                      TextTestCase{"Utf16BigEndian", std::string("\xFE\xFF\0a\0\r\0\n", 8), "UTF-16BE", "CRLF"},
                      TextTestCase{"Utf16PaddedWithNuls",
                                   std::string("\xFF\xFE"
                                               "a\0b\0\0\0\0\0",
                                               10),
                                   "UTF-16LE", "none"},
                      TextTestCase{"NulAfterOddText", std::string("abc\0", 4), "unknown", "unknown"},
                      TextTestCase{"NulInside", std::string("ab\0cd\n", 6), "unknown", "unknown"},
                      TextTestCase{"Ebcdic", "\xC8\xC5\xD3\xD3\xD6\x40\xE6\xD6\xD9\xD3\xC4\x15", "EBCDIC", "NEL"},
                      TextTestCase{"InternationalEbcdic", "\xC8\xC5\xD3\xD3\xD6\x41\xE6\xD6\xD9\xD3\xC4\x15",
                                   "International EBCDIC", "NEL"},
                      TextTestCase{"Latin1", "caf\xE9\n", "ISO-8859", "LF"},
                      TextTestCase{"ExtendedAscii", "\x81\x82 text\n", "Non-ISO extended-ASCII", "LF"},
                      TextTestCase{"EscapeSequences", "a\x1b[1mbold\x1b[0m\n", "ASCII", "LF"},
                      TextTestCase{"Overstriking", "b\bbold\n", "ASCII", "LF"},
                      TextTestCase{"NextLine", "one\x85two\x85", "ASCII", "NEL"},
                      TextTestCase{"VeryLongLine", std::string(400, 'a') + "\n", "ASCII", "LF"},
                      TextTestCase{"FinalCr", "one\rtwo\r", "ASCII", "CR"},
                      TextTestCase{"OnlyAFinalCr", "one two\r", "ASCII", "CR"},
                      TextTestCase{"EveryTerminator", "one\r\ntwo\nthree\rfour\r\n", "ASCII", "CRLF, CR, LF"},
                      TextTestCase{"VerticalTab",
                                   "a\x0b"
                                   "b\n",
                                   "ASCII", "LF"}),
    [](const auto& test) { return std::string(test.param.name); });

} // namespace
