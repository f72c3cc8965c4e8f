// The mark of a file whose name lies about its content: the desktop's MIME database read from
// its files, the rule on its own, and the mark on the rows of real files named rightly, wrongly
// and without an extension.

#include "engine/ExtensionMismatch.h"
#include "engine/DesktopMimeDatabase.h"

#include "common/ArchiveFixtures.h"
#include "common/FileBytes.h"
#include "engine/AnalysisFixture.h"
#include "results/ListItemData.h"

#include <functional>

namespace {

// A small database of its own, with the cases that the system's may not show.
class DesktopDatabase : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_.Write("mime/globs2", "# comment\n"
                                     "80:application/vnd.apple.keynote:*.key\n"
                                     "50:image/png:*.png\n"
                                     "50:image/jpeg:*.jpg\n"
                                     "50:application/x-compressed-tar:*.tar.gz\n"
                                     "50:application/gzip:*.gz\n"
                                     "60:text/x-python:*.py\n"
                                     "50:text/x-python3:*.py\n"
                                     "50:text/x-c++src:*.C:cs\n"
                                     "50:text/x-csrc:*.c\n"
                                     "50:application/x-sharedlib:*.so.[0-9]*\n"
                                     "50:application/x-troff-man:*.[1-9]\n"
                                     "50:text/x-makefile:makefile\n"
                                     "50:application/x-shellscript:*.sh\n"
                                     "50:application/pgp-keys:*.key\n"
                                     "50:application/x-python-bytecode:*.pyc\n"
                                     "50:application/x-x509-ca-cert:*.crt\n"
                                     "50:application/x-trash:*.bak\n");
        folder_.Write("mime/aliases", "application/x-gzip application/gzip\ntext/x-sh application/x-shellscript\n");
        folder_.Write("mime/subclasses", "application/x-compressed-tar application/gzip\n"
                                         "application/x-shellscript application/x-executable\n"
                                         "application/x-shellscript text/plain\n"
                                         "application/x-troff-man text/plain\n"
                                         "application/vnd.apple.keynote application/zip\n"
                                         "application/pgp-keys text/plain\n");
        database_ = CDesktopMimeDatabase({folder_.Path("user-without-files"), folder_.Path("mime")});
    }
    std::vector<std::string> Types(const std::string& name) const { return database_.TypesForName(name); }

    CTempFolder folder_;
    CDesktopMimeDatabase database_;
};

TEST_F(DesktopDatabase, TakesTheHeaviestThenTheLongestGlob)
{
    using Types_ = std::vector<std::string>;
    EXPECT_EQ(Types("photo.PNG"), Types_{"image/png"});
    // Both *.tar.gz and *.gz match with weight 50, so the longer glob decides.
    EXPECT_EQ(Types("logs.tar.gz"), Types_{"application/x-compressed-tar"});
    EXPECT_EQ(Types("notes.gz"), Types_{"application/gzip"});
    // Two types claim *.py. Weight 60 beats 50, and the lighter type is left out of the answer
    // altogether.
    EXPECT_EQ(Types("tool.py"), Types_{"text/x-python"});
    EXPECT_EQ(Types("libz.so.1"), Types_{"application/x-sharedlib"});
    EXPECT_EQ(Types("Makefile"), Types_{"text/x-makefile"});
    // *.C and *.c have the same weight and length, and *.c matches main.C as well when case is
    // ignored. The case-sensitive glob must win here, while main.c can match only the other one.
    EXPECT_EQ(Types("main.C"), Types_{"text/x-c++src"});
    EXPECT_EQ(Types("main.c"), Types_{"text/x-csrc"});
    EXPECT_EQ(Types("unknown.xyz"), Types_{});
}

TEST_F(DesktopDatabase, FollowsAliasesAndSubclasses)
{
    EXPECT_EQ(database_.Canonical("Application/X-GZIP"), "application/gzip");
    EXPECT_TRUE(database_.IsA("application/x-compressed-tar", "application/gzip"));
    // The relation runs one way: a compressed tar is a gzip file, but a gzip file need not be a
    // tar.
    EXPECT_FALSE(database_.IsA("application/gzip", "application/x-compressed-tar"));
    // Two steps: the alias text/x-sh leads to application/x-shellscript, whose parent is
    // text/plain.
    EXPECT_TRUE(database_.IsA(database_.Canonical("text/x-sh"), "text/plain"));
    // No file lists this type. Any text/ type counts as text/plain without an entry.
    EXPECT_TRUE(database_.IsA("text/x-anything", "text/plain"));
    EXPECT_FALSE(database_.IsA("image/png", "text/plain"));
}

TEST_F(DesktopDatabase, AFolderWithoutTheFilesKnowsNothing)
{
    const CDesktopMimeDatabase empty({folder_.Path("nowhere")});
    EXPECT_TRUE(empty.Empty());
    EXPECT_TRUE(empty.TypesForName("a.png").empty());
    // libmagic's list still decides; without it, nothing is known of the name.
    EXPECT_TRUE(IsExtensionMismatch({"a.jpg", "image/png", "png"}, empty));
    EXPECT_FALSE(IsExtensionMismatch({"a.txt", "application/x-executable", ""}, empty));
}

// The input holds the file name, the MIME type found in the content, and libmagic's extensions for
// it, separated by slashes. An empty list means that only the desktop database can judge the name.
struct RuleCase {
    const char* name;
    MismatchInput input;
    bool marked;
};

void PrintTo(const RuleCase& c, std::ostream* out)
{
    *out << c.name;
}

const RuleCase kRules[] = {
    {"listed_extension", {"a.png", "image/png", "png"}, false},
    {"listed_in_another_case", {"A.PNG", "image/png", "png"}, false},
    {"not_listed", {"a.jpg", "image/png", "png"}, true},
    {"two_part_extension", {"a.tar.gz", "application/gzip", "gz/tgz"}, false},
    {"no_extension", {"picture", "image/png", "png"}, false},
    {"dot_file", {".png", "image/jpeg", "jpeg/jpg"}, false},
    {"unknown_content", {"a.png", "application/octet-stream", ""}, false},
    {"empty_content", {"a.png", "application/x-empty", ""}, false},
    {"no_list_name_of_same_type", {"a.gz", "application/gzip", ""}, false},
    {"no_list_name_of_a_kind_of_it", {"a.tar.gz", "application/gzip", ""}, false},
    {"no_list_name_unknown", {"a.xyz", "application/x-executable", ""}, false},
    {"no_list_name_of_other_type", {"a.png", "application/x-executable", ""}, true},
    {"text_under_a_text_name", {"tool.py", "text/plain", ""}, false},
    {"script_under_a_text_name", {"run.c", "text/x-shellscript", ""}, false},
    {"text_under_a_picture_name", {"a.png", "text/plain", ""}, true},
    {"alias_of_the_name_type", {"a.gz", "application/x-gzip", ""}, false},
    // libmagic's list counts only where the desktop knows the name: an ar archive is a Rust
    // library too, a PNG also a template for one.
    {"listed_elsewhere_name_unknown", {"libcore.rlib", "application/x-archive", "a/lib/ar"}, false},
    {"template_of_a_listed_name", {"background.png.in", "image/png", "png"}, false},
    {"text_listed_elsewhere_name_unknown", {"50-local.rules", "application/javascript", "js"}, false},
    // Every glob of the name, not only the heaviest.
    {"text_under_a_lighter_glob", {"server.key", "text/plain", ""}, false},
    {"picture_under_every_glob", {"server.key", "image/png", "png"}, true},
    // A pattern fits names by their shape: it never makes one lie.
    {"program_with_a_version", {"tclsh8.6", "application/x-executable", ""}, false},
    {"text_under_a_suffix_and_a_pattern", {"libc.so.6-gdb.py", "text/x-script.python", ""}, false},
    {"picture_under_a_pattern", {"libz.so.1", "image/png", "png"}, true},
    // A binary is no script, though scripts are kinds of application/x-executable.
    {"program_under_a_script_name", {"install.sh", "application/x-executable", ""}, true},
    // The corrections where shared-mime-info does not reach.
    {"libmagic_name_of_the_type", {"module.pyc", "application/x-bytecode.python", ""}, false},
    {"text_under_a_text_kind", {"ca.crt", "text/plain", ""}, false},
    {"picture_under_a_text_kind", {"ca.crt", "image/png", "png"}, true},
    {"text_under_a_libmagic_name_of_the_type", {"module.pyc", "text/plain", ""}, true},
    {"backup_of_anything", {"picture.bak", "image/png", "png"}, false},
    {"type_libmagic_cannot_name", {"a.png", "audio/x-unknown", ""}, false},
};

// DesktopDatabase is already a ::testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class MismatchRule : public DesktopDatabase, public ::testing::WithParamInterface<RuleCase> { };

INSTANTIATE_TEST_SUITE_P(Rules, MismatchRule, ::testing::ValuesIn(kRules),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_P(MismatchRule, MarksOnlyANameThatLies)
{
    EXPECT_EQ(IsExtensionMismatch(GetParam().input, database_), GetParam().marked);
}

// Real files, their content made here or with the real tools, identified through the whole
// analysis with the system's desktop database.
using Maker = std::function<bool(CTempFolder&, const std::string& name)>;

// The content is captured by value, because the maker is stored in a table and runs long after
// this function has returned. Write returning an empty string counts as failure.
Maker Bytes(std::string bytes)
{
    return [bytes](CTempFolder& folder, const std::string& name) { return !folder.Write(name, bytes).empty(); };
}

Maker Image(std::vector<uint8_t> bytes)
{
    return Bytes(std::string(bytes.begin(), bytes.end()));
}

// An empty read counts as failure, so a case whose source file is not on this machine is skipped
// and not judged on empty content.
Maker Copy(const char* source)
{
    return [source](CTempFolder& folder, const std::string& name) {
        const std::string bytes = ReadBytes(source);
        return !bytes.empty() && !folder.Write(name, bytes).empty();
    };
}

// A command that writes NAME from the text file "words".
Maker Tool(const char* tool, std::string command)
{
    return [tool, command](CTempFolder& folder, const std::string& name) {
        if (!HaveTool(tool))
            return false;
        folder.Write("words", "Some plain words in a text file.\n");
        // A copy, because the captured command is const inside the lambda.
        std::string line = command;
        // Each NAME is replaced by the quoted file name: "zip -q -X NAME words" becomes "zip -q -X
        // 'bundle.zip' words". The search starts from the front every time, so a file name that
        // itself contains NAME would never let the loop end, and one with a single quote would
        // break the quoting.
        for (size_t at; (at = line.find("NAME")) != std::string::npos;)
            line.replace(at, 4, "'" + name + "'");
        return RunIn(folder.Root(), line) == 0;
    };
}

// The length is given because the data contains zero bytes. Without it the string would end at the
// first one, after four bytes.
const std::string kJpeg("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xFF\xD9", 22);
// The literal is split before the D because D is a hex digit: "\x02D" would be read as one escape
// and not as two characters.
const std::string kGif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xFF\xFF\xFF\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00"
                       "\x00\x02\x02"
                       "D\x01\x00;",
                       35);
const std::string kPdf = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n2 0 obj\n<< /Type /Pages "
                         "/Kids [] /Count 0 >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n";
// A header of 44 bytes and 32 bytes of silence. The sizes in the header must agree with that: the
// data size is 0x20 = 32, and the RIFF size is 0x44 = 68, the whole 76 bytes less the first 8. A
// change to the length of the samples has to change both.
const std::string kWav = [] {
    std::string wav("RIFF\x44\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x40\x1F\x00\x00\x80\x3E\x00\x00"
                    "\x02\x00\x10\x00"
                    "data\x20\x00\x00\x00",
                    44);
    return wav + std::string(32, '\0');
}();

// A real certificate of its own (a P-256 key, valid for a century), as PEM.
const std::string kCertificate = "-----BEGIN CERTIFICATE-----\n"
                                 "MIIBhjCCASugAwIBAgIUSik7rjFyJhoe357JraFINZEhG0AwCgYIKoZIzj0EAwIw\n"
                                 "FzEVMBMGA1UEAwwMdmVtb3Jpbi10ZXN0MCAXDTI3MDEwNDE3MTYyMloYDzIxMjYx\n"
                                 "MjExMTcxNjIyWjAXMRUwEwYDVQQDDAx2ZW1vcmluLXRlc3QwWTATBgcqhkjOPQIB\n"
                                 "BggqhkjOPQMBBwNCAAQvX1hYYs/zSKwac1Az2KU6UQMv4fyuygxzxjX0mFSZhBU6\n"
                                 "RnSe9tbO2AdePAtMMctgOfpwPbWGUQLo2t9S3K0vo1MwUTAdBgNVHQ4EFgQURULc\n"
                                 "5SFmn+AJquU6+YQkhOmKkO4wHwYDVR0jBBgwFoAURULc5SFmn+AJquU6+YQkhOmK\n"
                                 "kO4wDwYDVR0TAQH/BAUwAwEB/zAKBggqhkjOPQQDAgNJADBGAiEA5EzQC6cZronP\n"
                                 "q77UxB0heXjArSqrnEEVviBdL8YcUDoCIQCefgEAlcj8Izmo1lYAD8dVSfCSMWXB\n"
                                 "Z13h9tdGfTemmA==\n"
                                 "-----END CERTIFICATE-----\n";
// The heads of files that libmagic reads no further: an OpenType font with its table
// directory, AIFF-C with its version and format chunks, Creative voice data.
// The bytes of a literal, NULs and all.
template <size_t N>
std::string Binary(const char (&bytes)[N])
{
    return std::string(bytes, N - 1);
}

const std::string kOpenType = Binary("OTTO\x00\x0a\x00\x80\x00\x03\x00\x20"
                                     "CFF \x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00");
const std::string kAiffC = Binary("FORM\x00\x00\x00\x20"
                                  "AIFCFVER\x00\x00\x00\x04\xa2\x80\x51\x40"
                                  "COMM\x00\x00\x00\x18\x00\x01\x00\x00\x00\x00\x00\x10\x40\x0d\xac\x44"
                                  "\x00\x00\x00\x00\x00\x00ulaw\x00\x00");
const std::string kVoice = Binary(
    "Creative Voice File\x1a\x1a\x00\x0a\x01\x29\x11\x01\x02\x00\x00\xa5\x00\x80\x80\x00");

// A compiled Python module, made by the Python of this machine.
Maker CompiledPython()
{
    return [](CTempFolder& folder, const std::string& name) {
        folder.Write("module.py", "VALUE = 1\n");
        return HaveTool("python3") &&
               RunIn(folder.Root(), "python3 -c \"import py_compile; py_compile.compile('module.py', cfile='" + name +
                                        "', doraise=True)\"") == 0;
    };
}

// A maker returns false when it cannot produce the file on this machine, and the test is then
// skipped. marked is the answer expected on every row of the file.
struct NamedFile {
    const char* name;
    const char* fileName;
    Maker make;
    bool marked;
};

void PrintTo(const NamedFile& c, std::ostream* out)
{
    *out << c.name;
}

const NamedFile kNamedFiles[] = {
    // Named rightly, of twenty-odd kinds.
    {"png", "picture.png", Image(CPeBuilder::PngImage()), false},
    {"jpeg", "photo.jpg", Bytes(kJpeg), false},
    {"gif", "anim.gif", Bytes(kGif), false},
    {"pdf", "report.pdf", Bytes(kPdf), false},
    {"wav", "sound.wav", Bytes(kWav), false},
    {"svg", "logo.svg",
     Bytes("<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1\" "
           "height=\"1\"><rect width=\"1\" height=\"1\"/></svg>\n"),
     false},
    {"html", "index.html", Bytes("<!DOCTYPE html>\n<html><head><title>t</title></head><body>hi</body></html>\n"),
     false},
    {"xml", "data.xml", Bytes("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root><item>1</item></root>\n"), false},
    {"json", "settings.json", Bytes("{\"name\": \"value\", \"list\": [1, 2, 3]}\n"), false},
    {"c_source", "main.c", Bytes("#include <stdio.h>\nint main(void)\n{\n    printf(\"hi\\n\");\n    return 0;\n}\n"),
     false},
    {"python", "tool.py", Bytes("#!/usr/bin/env python3\nimport sys\nprint(sys.argv)\n"), false},
    {"shell", "run.sh", Bytes(kSampleScriptText), false},
    {"text", "notes.txt", Bytes("Some plain words in a text file.\n"), false},
    {"markdown", "README.md", Bytes("# Title\n\nSome *words*.\n"), false},
    {"windows_exe", "setup.exe", Image(CPeBuilder().Build()), false},
    {"windows_dll", "helper.dll", Image(CPeBuilder().SetDll(true).Build()), false},
    {"shared_library", "libz.so.1", Copy("/lib/x86_64-linux-gnu/libz.so.1"), false},
    {"zip", "bundle.zip", Tool("zip", "zip -q -X NAME words"), false},
    {"tar", "bundle.tar", Tool("tar", "tar cf NAME words"), false},
    {"tar_gzip", "bundle.tar.gz", Tool("gzip", "tar czf NAME words"), false},
    {"gzip", "words.gz", Tool("gzip", "gzip -c words > NAME"), false},
    {"bzip2", "words.bz2", Tool("bzip2", "bzip2 -c words > NAME"), false},
    {"xz", "words.xz", Tool("xz", "xz -c words > NAME"), false},
    {"zstd", "words.zst", Tool("zstd", "zstd -q -c words > NAME"), false},
    {"sevenzip", "bundle.7z", Tool("7z", "7z a -bd -bso0 -bsp0 NAME words"), false},
    {"cpio", "bundle.cpio", Tool("cpio", "echo words | cpio -o --quiet -H newc > NAME"), false},
    {"ar", "libwords.a", Tool("ar", "ar rc NAME words"), false},
    {"iso9660", "disc.iso", Tool("genisoimage", "genisoimage -quiet -R -o NAME words"), false},
    {"cab", "bundle.cab", Tool("gcab", "gcab -c NAME words"), false},
    // Named rightly, where libmagic's and the desktop's names of the type differ, or where the
    // desktop knows the name as a binary type whose files are mostly texts.
    {"pem_certificate_crt", "ca.crt", Bytes(kCertificate), false},
    {"pem_certificate_pem", "ca.pem", Bytes(kCertificate), false},
    {"pem_bundle_with_comments", "cacert.pem", Bytes("# Issuer: CN=vemorin-test\n" + kCertificate), false},
    {"pem_revocation_list", "revocation.crl",
     Bytes("-----BEGIN X509 CRL-----\nMIIBbzCB2QIBATANBgkqhkiG9w0BAQUFADA=\n-----END X509 CRL-----\n"), false},
    {"pem_private_key", "server.key",
     Bytes("-----BEGIN RSA PRIVATE KEY-----\nMIIBOgIBAAJBAKj34GkxFhD90vcNLYLInFEX6Ppy1tPf9Cnzj4p4WGeKLs1Pt8Qu\n"
           "-----END RSA PRIVATE KEY-----\n"),
     false},
    {"x_bitmap", "python.xbm",
     Bytes("#define python_width 16\n#define python_height 16\nstatic unsigned char python_bits[] = {\n"
           "   0xff, 0x00, 0x00, 0xff };\n"),
     false},
    {"font_metrics", "freeeuro.afm", Bytes("StartFontMetrics 4.1\nFontName Test-Roman\nEndFontMetrics\n"), false},
    {"opentype_font", "font.otf", Bytes(kOpenType), false},
    {"truetype_font", "font.ttf", Copy("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), false},
    {"truetype_outlines_named_otf", "font.otf", Copy("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), false},
    {"compiled_python", "module.pyc", CompiledPython(), false},
    {"aiff_c", "pluck.aifc", Bytes(kAiffC), false},
    {"voice_data", "sound.voc", Bytes(kVoice), false},
    {"pdf_named_illustrator", "logo.ai", Bytes(kPdf), false},
    // Texts that libmagic takes for a dialect (JavaScript, plotter commands) under a text name
    // or one that the desktop does not know.
    {"javascript_rules", "50-local.rules",
     Bytes("polkit.addRule(function(action, subject) {\n    if (action.id == \"org.freedesktop.x\" && "
           "subject.isInGroup(\"wheel\")) {\n        return polkit.Result.YES;\n    }\n});\n"),
     false},
    {"text_taken_for_plotter_commands", "PACKAGES_FOUND.rst",
     Bytes("PACKAGES_FOUND\n--------------\n\nList of packages given to find_package which were found.\n"), false},
    // Names that a glob fits by its shape, names the desktop does not know, and names that tell
    // what became of a file.
    {"program_with_a_version", "tclsh8.6", Copy("/bin/true"), false},
    {"script_named_after_a_library", "libc.so.6-gdb.py", Bytes("import gdb\nprint(gdb.VERSION)\n"), false},
    {"readme_named_after_a_library", "README.if-you-look-for-libcblas.so.3", Bytes("Some plain words.\n"), false},
    {"ar_as_rust_library", "libwords.rlib", Tool("ar", "ar rc NAME words"), false},
    {"png_template", "background.png.in", Image(CPeBuilder::PngImage()), false},
    {"png_backup", "picture.png.old", Image(CPeBuilder::PngImage()), false},
    {"png_backup_tilde", "picture.png~", Image(CPeBuilder::PngImage()), false},
    {"zip_partly_downloaded", "bundle.zip.part", Tool("zip", "zip -q -X NAME words"), false},
    // Without an extension.
    {"text_without_extension", "notes", Bytes("Some plain words in a text file.\n"), false},
    {"program_without_extension", "tool", Copy("/bin/true"), false},
    {"picture_without_extension", "picture", Image(CPeBuilder::PngImage()), false},
    // Renamed.
    {"png_named_jpg", "photo.jpg", Image(CPeBuilder::PngImage()), true},
    {"jpeg_named_png", "picture.png", Bytes(kJpeg), true},
    {"pdf_named_docx", "letter.docx", Bytes(kPdf), true},
    {"program_named_txt", "notes.txt", Copy("/bin/true"), true},
    {"windows_exe_named_txt", "readme.txt", Image(CPeBuilder().Build()), true},
    {"zip_named_png", "picture.png", Tool("zip", "zip -q -X NAME words"), true},
    {"gzip_named_zip", "bundle.zip", Tool("gzip", "gzip -c words > NAME"), true},
    {"text_named_png", "picture.png", Bytes("Some plain words in a text file.\n"), true},
    {"script_named_mp3", "song.mp3", Bytes(kSampleScriptText), true},
    {"wav_named_pdf", "paper.pdf", Bytes(kWav), true},
    {"program_named_sh", "install.sh", Copy("/bin/true"), true},
    {"png_named_crt", "ca.crt", Image(CPeBuilder::PngImage()), true},
    {"png_named_otf", "font.otf", Image(CPeBuilder::PngImage()), true},
    {"png_named_ai", "logo.ai", Image(CPeBuilder::PngImage()), true},
    {"png_named_like_a_library", "libz.so.1", Image(CPeBuilder::PngImage()), true},
    {"text_named_pyc", "module.pyc", Bytes("Some plain words in a text file.\n"), true},
    {"text_named_doc", "letter.doc", Bytes("Some plain words in a text file.\n"), true},
    {"certificate_named_png", "picture.png", Bytes(kCertificate), true},
    {"opentype_named_jpg", "photo.jpg", Bytes(kOpenType), true},
};

class NamedFiles : public ::testing::TestWithParam<NamedFile> {
protected:
    CTempFolder folder_;
    CAnalysisRig rig_;
};

INSTANTIATE_TEST_SUITE_P(Files, NamedFiles, ::testing::ValuesIn(kNamedFiles),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_P(NamedFiles, AreMarkedExactlyWhenTheirNameLies)
{
    ASSERT_TRUE(rig_.loaded);
    if (!GetParam().make(folder_, GetParam().fileName))
        GTEST_SKIP() << "the file could not be made here";
    // Both display modes are run because the mark belongs to the file, not to one match: with all
    // matches shown, every row must carry it or none.
    for (bool all : {false, true}) {
        rig_.SetDisplayAll(all);
        // Without this the second pass would also see the rows of the first.
        rig_.list.Clear();
        rig_.host.RunPathList({folder_.Path(GetParam().fileName)}, false);
        const std::vector<RowValue> rows = rig_.Rows();
        // An empty list would let the loop below pass without checking anything.
        ASSERT_FALSE(rows.empty());
        for (const RowValue& row : rows)
            EXPECT_EQ(IsMismatchRow(row.kind), GetParam().marked) << ::testing::PrintToString(row);
    }
}

} // namespace
