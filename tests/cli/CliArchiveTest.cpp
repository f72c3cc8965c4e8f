// The command line's archive, text-check and mismatch options: -z lists members after their
// archive, named ARCHIVE > MEMBER in every format, --check-text adds a check row after a text,
// and --mismatch keeps the rows the engine marks, members among them, with the JSON key, and
// only those.

#include "cli/CliRun.h"

#include "common/ArchiveFixtures.h"
#include "common/FileBytes.h"
#include "common/ScopedEnvironment.h"
#include "common/TempFolder.h"

#include <gtest/gtest.h>

namespace {

const std::string kPngText = "PNG image data, 1 x 1, 8-bit/color RGBA, non-interlaced";

class CliArchives : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_.Write("t/notes.txt", "Plain words\n");
        const std::string arc = folder_.MakeDirectory("arc");
        ASSERT_TRUE(WriteSampleMembers(arc));
        ASSERT_EQ(RunIn(arc, "cp picture.png fake.pdf && tar czf pack.tgz run.sh fake.pdf && rm fake.pdf"), 0);
        std::string text;
        while (text.size() < 100000)
            text += "caf\xC3\xA9 au lait\n";
        folder_.Write("t/late.txt", text + "\xFF\n");
        lateOffset_ = text.size();
    }
    CliOutcome Run(const std::vector<std::string>& arguments) const { return RunProgram(arguments, folder_.Root()); }

    CTempFolder folder_;
    size_t lateOffset_ = 0;
};

TEST_F(CliArchives, MembersFollowTheirArchiveOnlyWithZ)
{
    const CliOutcome plain = Run({"--mime-type", "arc/pack.tgz"});
    EXPECT_EQ(plain.out, "arc/pack.tgz: application/gzip\n");
    for (const char* option : {"-z", "--archives"}) {
        const CliOutcome listed = Run({option, "--mime-type", "arc/pack.tgz"});
        EXPECT_EQ(listed.status, 0) << listed.err;
        EXPECT_EQ(listed.out, "arc/pack.tgz: application/gzip\narc/pack.tgz > run.sh: text/x-shellscript\n"
                              "arc/pack.tgz > fake.pdf: image/png\n");
    }
    const CliOutcome nested = Run({"-z", "-b", "arc/inner.zip"});
    EXPECT_EQ(nested.out.substr(nested.out.find('\n') + 1), kPngText + "\nPOSIX shell script, ASCII text executable\n");
}

TEST_F(CliArchives, JsonNamesTheFileThatHoldsAMemberAndTheMismatch)
{
    const CliOutcome rows = Run({"-z", "-f", "jsonl", "--mismatch", "arc"});
    EXPECT_EQ(rows.status, 0) << rows.err;
    EXPECT_EQ(rows.out,
              "{\"path\": \"arc/pack.tgz > fake.pdf\", \"name\": \"pack.tgz > fake.pdf\", \"kind\": \"match\", "
              "\"description\": \"" +
                  kPngText +
                  "\", \"mime\": \"image/png\", \"extensions\": [\"png\"], "
                  "\"encoding\": {\"mime\": \"binary\", \"charset\": \"unknown\", \"line_endings\": \"unknown\"}, "
                  "\"rule\": {\"origin\": \"database\", \"file\": \"images\", \"line\": 494, \"strength\": 200}, "
                  "\"archive\": \"arc/pack.tgz\", \"mismatch\": true}\n")
        << rows.out;
    const CliOutcome file = Run({"-z", "--mismatch", "--mime-type", "arc"});
    EXPECT_EQ(file.out, "arc/pack.tgz > fake.pdf: image/png [expected: png]\n");
}

// The desktop's MIME database is read while the engines load, on a thread of its own, from the
// folders that the environment names as the program starts.
TEST_F(CliArchives, MismatchFollowsTheDesktopDatabaseThatTheEnvironmentNames)
{
    folder_.Write("data/mime/globs2", "50:image/x-vemorin-probe:*.probe\n");
    folder_.Write("t/notes.probe", "Plain words\n");
    const CScopedEnvironment dirs("XDG_DATA_DIRS", folder_.Path("none").c_str());
    for (const char* engines : {"1", "4"}) {
        {
            const CScopedEnvironment home("XDG_DATA_HOME", folder_.Path("data").c_str());
            EXPECT_EQ(Run({"-j", engines, "--mismatch", "--mime-type", "t/notes.probe"}).out,
                      "t/notes.probe: text/plain [expected: ???]\n");
        }
        const CScopedEnvironment home("XDG_DATA_HOME", folder_.Path("nothing").c_str());
        const CliOutcome unknown = Run({"-j", engines, "--mismatch", "t/notes.probe"});
        EXPECT_EQ(unknown.status, 0) << unknown.err;
        EXPECT_EQ(unknown.out, "");
    }
}

// Files named as what they are, though libmagic's and the desktop's names of their type differ
// or the desktop files their texts under a binary type, are left out; renamed ones are kept.
TEST_F(CliArchives, MismatchKeepsRenamedFilesOnly)
{
    const std::string pem = "-----BEGIN CERTIFICATE-----\nMIIBhjCCASugAwIBAgIUSik7rjFyJhoe357JraFINZEhG0Aw\n"
                            "-----END CERTIFICATE-----\n";
    folder_.Write("k/ca.crt", pem);
    folder_.Write("k/ca.pem", "# Issuer: CN=vemorin-test\n" + pem);
    folder_.Write("k/python.xbm", "#define python_width 16\n#define python_height 16\n"
                                  "static unsigned char python_bits[] = {\n   0xff, 0x00, 0x00, 0xff };\n");
    folder_.Write("k/font.afm", "StartFontMetrics 4.1\nFontName Test-Roman\nEndFontMetrics\n");
    folder_.Write("k/font.otf", std::string("OTTO\x00\x0a\x00\x80\x00\x03\x00\x20"
                                            "CFF \x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00",
                                            28));
    ASSERT_EQ(RunIn(folder_.Path("k"),
                    "printf 'VALUE = 1\\n' > module.py && python3 -c \"import py_compile; "
                    "py_compile.compile('module.py', cfile='module.pyc', doraise=True)\" && "
                    "cp /bin/true tclsh8.6 && cp /bin/true notes.txt && cp /bin/true install.sh && "
                    "cp ../arc/picture.png photo.jpg && printf '%%PDF-1.4\\n%%%%EOF\\n' > letter.docx"),
              0);
    const CliOutcome kept = Run({"--mismatch", "--mime-type", "k"});
    EXPECT_EQ(kept.status, 0) << kept.err;
    EXPECT_EQ(kept.out, "k/install.sh: application/x-pie-executable [expected: ???]\n"
                        "k/letter.docx: application/pdf [expected: pdf]\n"
                        "k/notes.txt: application/x-pie-executable [expected: ???]\n"
                        "k/photo.jpg: image/png [expected: png]\n");
}

TEST_F(CliArchives, CheckTextAddsARowAfterEachText)
{
    const CliOutcome clean = Run({"--check-text", "t/notes.txt"});
    EXPECT_EQ(clean.status, 0) << clean.err;
    EXPECT_EQ(clean.out, "t/notes.txt: ASCII text\nt/notes.txt: text check: Whole text (12 bytes): valid ASCII to "
                         "the end; 1 LF; no NUL character; longest line 11 characters (line 1)\n");
    EXPECT_EQ(Run({"t/notes.txt"}).out, "t/notes.txt: ASCII text\n");
    // A text that ends in NUL bytes, whose MIME encoding libmagic calls "binary" for them, is
    // checked in the character set of its description, and its NULs are a problem.
    folder_.Write("t/padded.txt", std::string("hello\n\0\0\0\0", 10));
    const CliOutcome padded = Run({"--check-text", "t/padded.txt"});
    EXPECT_EQ(padded.status, 1);
    EXPECT_EQ(padded.out, "t/padded.txt: ASCII text\nt/padded.txt: text check: Whole text (10 bytes): valid ASCII to "
                          "the end; 1 LF; 4 NUL characters, the first at offset 6; longest line 5 characters (line "
                          "1)\n");
    // An invalid byte beyond what libmagic reads: the file is UTF-8 to it, the check says where
    // it is, and the run tells of a problem.
    const CliOutcome late = Run({"--check-text", "-f", "jsonl", "t/late.txt"});
    EXPECT_EQ(late.status, 1);
    EXPECT_NE(late.out.find("\"kind\": \"text-check\""), std::string::npos) << late.out;
    EXPECT_NE(late.out.find("not valid UTF-8 from offset " + std::to_string(lateOffset_) + " (1 invalid sequence)"),
              std::string::npos)
        << late.out;
}

// Standard input is held like a file, so that its archive is entered and its text checked as a
// file's would be; its members are named after it as file names it.
TEST_F(CliArchives, StandardInputIsLookedIntoAndCheckedLikeAFile)
{
    const std::string pack = ReadBytes(folder_.Path("arc/pack.tgz"));
    const CliOutcome members = RunProgram({"-z", "--mime-type", "-"}, folder_.Root(), pack);
    EXPECT_EQ(members.status, 0) << members.err;
    EXPECT_EQ(members.out, "/dev/stdin: application/gzip\n/dev/stdin > run.sh: text/x-shellscript\n"
                           "/dev/stdin > fake.pdf: image/png\n");
    const CliOutcome json = RunProgram({"-z", "-f", "jsonl", "-"}, folder_.Root(), pack);
    EXPECT_NE(json.out.find("{\"path\": \"- > run.sh\", \"name\": \"- > run.sh\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"archive\": \"-\""), std::string::npos) << json.out;
    const CliOutcome checked = RunProgram({"--check-text", "-"}, folder_.Root(), "Plain words\n");
    EXPECT_EQ(checked.out, "/dev/stdin: ASCII text\n/dev/stdin: text check: Whole text (12 bytes): valid ASCII to "
                           "the end; 1 LF; no NUL character; longest line 11 characters (line 1)\n");
}

} // namespace
