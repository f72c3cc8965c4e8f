// vemorin-cli as shell users run it, in a folder of real files: each invocation against its
// exact standard output, error and status; the default output against file(1) itself on real
// files of the system; standard input against the file it came from; the JSON outputs through
// jq.

#include "cli/CliRun.h"
#include "common/CaseName.h"
#include "common/PeBuilder.h"
#include "common/TempFolder.h"
#include "common/TextFixtures.h"
#include "fs/PathUtils.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// The length is given because the bytes hold NULs: built from the literal alone, the string would
// end before the first one, after 8 bytes.
const std::string
    kPng("\x89\x50\x4E\x47\x0D\x0A\x1A\x0A\x00\x00\x00\x0D\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x08\x02\x00"
         "\x00\x00\x90\x77\x53\xDE\x00\x00\x00\x0C\x49\x44\x41\x54\x78\x9C\x63\xF8\xCF\xC0\x00\x00\x03\x01\x01\x00\xC9"
         "\xFE\x92\xEF\x00\x00\x00\x00\x49\x45\x4E\x44\xAE\x42\x60\x82",
         69);
// The exact words expected for kPng. Rows of the table below are built from it, so the image and
// this text have to change together.
const std::string kPngText = "PNG image data, 1 x 1, 8-bit/color RGB, non-interlaced";

// The files every case sees, below the folder the program runs in.
class CliFolder : public ::testing::Test {
protected:
    // Runs before each test, on a folder that belongs to that test's fixture object. Several tests
    // walk whole folders and expect every row, so a file added to t, x, img or links changes their
    // expected output.
    void SetUp() override
    {
        folder_.Write("t/notes.txt", "Plain words\n");
        // Names that would break a line or are not valid UTF-8. In the second one the escape is a
        // tab and the name goes on with "here"; in the third the 0xFF byte has to reach the JSON
        // output as U+FFFD.
        for (const char* name : {"t/new\nline.txt", "t/tab\there.txt", "t/bad\xFFname.txt"})
            folder_.Write(name, "hi\n");
        // Material for the exclusion rows: *.log drops the first and b* the second, which leaves
        // c.txt alone.
        for (const char* name : {"x/a.log", "x/b.txt", "x/c.txt"})
            folder_.Write(name, "hi\n");
        folder_.Write("img/photo.png", kPng);
        // The same image under a wrong extension: the one file of img and t that --mismatch has to
        // report, next to the correctly named photo.png.
        folder_.Write("img/fake.pdf", kPng);
        folder_.Write("img/words.txt", "hi\n");
        // This header and the subtitles below serve the comparison with file(1), which names them
        // in its list of paths.
        folder_.Write("src/maps.h", CHeaderWithMapMark());
        folder_.Write("src/subtitles.srt", Utf32Subtitles(true));
        folder_.Write("links/real/inside.txt", "hi\n");
        // The link's target is relative and lies inside links, so a walk of links meets the same
        // folder twice. The rows expect inside.txt once, under its real place, whether links are
        // followed or not.
        symlink("real", folder_.Path("links/link").c_str());
        CPeBuilder builder(CPeBuilder::Kind::Pe32Plus);
        // These resources give the two rows that -p adds after the executable's own: one Icon and
        // one text/plain.
        builder.AddIconGroup(1, 0x409, 2).AddResource(10, 1, 0x409, CPeBuilder::Text("raw text\n"));
        folder_.Write("pe/tool.exe", builder.Build());
        // A magic source with one rule, its fields separated by tabs, followed by its MIME type
        // and extension. The listing names it by file and line, so renaming the file or putting a
        // line above the rule changes "probe l.1".
        folder_.Write("db/probe", "0\tstring\tVEMORIN-PROBE\tVemorin probe data\n!:mime\tapplication/x-vemorin-probe\n"
                                  "!:ext\tvprobe\n");
    }

    // Runs the program with the temporary folder as its working directory, so arguments and
    // expected rows can use short relative paths that do not change from run to run.
    CliOutcome Run(const std::vector<std::string>& arguments, const std::string& input = std::string()) const
    {
        return RunProgram(arguments, folder_.Root(), input);
    }

    CTempFolder folder_;
};

// One command line with everything it must produce. Status and error text come last and have
// defaults, so a row for a quiet success stops after its output.
struct Invocation {
    const char* name;
    std::vector<std::string> arguments;
    std::string input; // on standard input
    std::string out;
    int status = 0;
    std::string err = {};
};

// Lets a failure message show the row's name instead of the struct's bytes.
void PrintTo(const Invocation& c, std::ostream* out)
{
    *out << c.name;
}

// Joins the shared folder with a parameter, so that every row runs as a test of its own on fresh
// files.
class Invocations : public CliFolder, public ::testing::WithParamInterface<Invocation> { };

TEST_P(Invocations, WriteExactlyThis)
{
    const CliOutcome outcome = Run(GetParam().arguments, GetParam().input);
    // The three checks do not stop at the first failure: when a command goes wrong, its error text
    // and status are reported along with the output.
    EXPECT_EQ(outcome.out, GetParam().out);
    EXPECT_EQ(outcome.err, GetParam().err);
    EXPECT_EQ(outcome.status, GetParam().status);
}

// Every TSV output starts with this line, even when a filter leaves no rows. The columns are
// fixed: without -a the last two stay in place but are empty.
const std::string kTsvHeader =
    "path\tname\tkind\tdescription\tmime\textensions\tmime_encoding\tcharset\tline_endings\tmatch\tmatches\n";

// Returns the JSON object without its closing brace, so that a caller can add keys such as match
// and matches before closing it. Path and name must already be escaped as JSON. The extra text
// goes between them and has to end in a comma and a space, as the path_base64 key does, which is
// expected for the path that is not valid UTF-8.
std::string TextJson(const std::string& path, const std::string& name, const std::string& extra = "")
{
    return "{\"path\": \"" + path + "\", " + extra + "\"name\": \"" + name +
           "\", \"kind\": \"match\", \"description\": \"ASCII text\", \"mime\": \"text/plain\", \"extensions\": [], "
           "\"encoding\": {\"mime\": \"us-ascii\", \"charset\": \"ASCII\", \"line_endings\": \"LF\"}, \"rule\": "
           "{\"origin\": \"built-in\"}";
}

// Status 1 goes with a path that can not be opened, while the other rows still appear; status 2
// goes with a bad command line or list, and then standard output stays empty. Strings with NUL
// bytes need their exact length: in NulInAndOut the two names take 12 and 15 bytes with their
// terminators, which makes 27, and two answers of 11 bytes bring the output to 49. LinesIn shows
// that an empty line in a list is skipped.
INSTANTIATE_TEST_SUITE_P(
    Table, Invocations,
    ::testing::Values(
        // The default: file -N, names that would break a line escaped.
        Invocation{"FileStyle",
                   {"t"},
                   "",
                   "t/bad\\xFFname.txt: ASCII text\nt/new\\x0Aline.txt: ASCII text\nt/notes.txt: ASCII text\n"
                   "t/tab\\x09here.txt: ASCII text\n"},
        Invocation{"Brief", {"-b", "t/notes.txt"}, "", "ASCII text\n"},
        Invocation{"BriefByAPrefix", {"--bri", "t/notes.txt"}, "", "ASCII text\n"},
        Invocation{"MimeType", {"--mime-type", "t/notes.txt"}, "", "t/notes.txt: text/plain\n"},
        Invocation{"MimeEncoding", {"--mime-enc", "t/notes.txt"}, "", "t/notes.txt: us-ascii\n"},
        Invocation{"Mime", {"-i", "t/notes.txt"}, "", "t/notes.txt: text/plain; charset=us-ascii\n"},
        Invocation{"LongMimeBeforeAFile", {"--mime", "t/notes.txt"}, "", "t/notes.txt: text/plain; charset=us-ascii\n"},
        Invocation{"MimeTypeAndEncodingAreMime",
                   {"--mime-type", "--mime-encoding", "t/notes.txt"},
                   "",
                   "t/notes.txt: text/plain; charset=us-ascii\n"},
        Invocation{"BundledBriefAndMime", {"-bi", "t/notes.txt"}, "", "text/plain; charset=us-ascii\n"},
        Invocation{
            "Extension", {"--extension", "img/photo.png", "t/notes.txt"}, "", "img/photo.png: png\nt/notes.txt: ???\n"},
        Invocation{
            "Tsv",
            {"-f", "tsv", "t"},
            "",
            kTsvHeader +
                "t/bad\\xFFname.txt\tbad\\xFFname.txt\tmatch\tASCII text\ttext/plain\t\tus-ascii\tASCII\tLF\t\t\n"
                "t/new\\x0Aline.txt\tnew\\x0Aline.txt\tmatch\tASCII text\ttext/plain\t\tus-ascii\tASCII\tLF\t\t\n"
                "t/notes.txt\tnotes.txt\tmatch\tASCII text\ttext/plain\t\tus-ascii\tASCII\tLF\t\t\n"
                "t/tab\\x09here.txt\ttab\\x09here.txt\tmatch\tASCII text\ttext/plain\t\tus-ascii\tASCII\tLF\t\t\n"},
        Invocation{"TsvWithoutRows", {"-f", "tsv", "--mime", "image/*", "t"}, "", kTsvHeader},
        Invocation{"TsvEveryMatch",
                   {"-a", "--format=tsv", "t/notes.txt"},
                   "",
                   kTsvHeader + "t/notes.txt\tnotes.txt\tmatch\tASCII text\ttext/plain\t\tus-ascii\tASCII\tLF\t1\t1\n"},
        Invocation{"Jsonl",
                   {"-f", "jsonl", "t"},
                   "",
                   TextJson("t/bad\xEF\xBF\xBDname.txt", "bad\xEF\xBF\xBDname.txt",
                            "\"path_base64\": \"dC9iYWT/bmFtZS50eHQ=\", ") +
                       "}\n" + TextJson("t/new\\u000aline.txt", "new\\u000aline.txt") + "}\n" +
                       TextJson("t/notes.txt", "notes.txt") + "}\n" +
                       TextJson("t/tab\\u0009here.txt", "tab\\u0009here.txt") + "}\n"},
        Invocation{"JsonlEveryMatch",
                   {"-a", "-f", "jsonl", "t/notes.txt"},
                   "",
                   TextJson("t/notes.txt", "notes.txt") + ", \"match\": 1, \"matches\": 1}\n"},
        Invocation{
            "Json", {"-f", "json", "t/notes.txt"}, "", "[\n  " + TextJson("t/notes.txt", "notes.txt") + "}\n]\n"},
        Invocation{"JsonWithoutRows", {"-f", "json", "--mime=image/*", "t"}, "", "[\n]\n"},
        Invocation{"PeResourcesAsJsonl",
                   {"-p", "-f", "jsonl", "--mime", "text/*", "pe/tool.exe"},
                   "",
                   "{\"path\": \"pe/tool.exe\", \"name\": \"tool.exe\", \"kind\": \"pe-resource\", \"description\": "
                   "\"text/plain * 1\", \"mime\": \"text/plain\", \"extensions\": [], \"encoding\": {\"mime\": \"\", "
                   "\"charset\": \"\", \"line_endings\": \"\"}, \"image\": \"pe/tool.exe\"}\n"},
        Invocation{"PeResourcesFileStyle",
                   {"-p", "-b", "pe/tool.exe"},
                   "",
                   "PE32+ executable (GUI) x86-64, for MS Windows, 2 sections\nPE resource: Icon * 1\n"
                   "PE resource: text/plain * 1\n"},
        // NUL-separated lists in, NUL-terminated records out, nothing escaped.
        Invocation{"NulInAndOut",
                   {"-0", "-T", "-"},
                   std::string("t/notes.txt\0t/new\nline.txt\0", 27),
                   std::string("t/notes.txt\0ASCII text\0t/new\nline.txt\0ASCII text\0", 49)},
        Invocation{"NulTerminatedJsonl",
                   {"-0", "-f", "jsonl", "t/notes.txt"},
                   "",
                   TextJson("t/notes.txt", "notes.txt") + std::string("}\0", 2)},
        Invocation{"LinesIn", {"-b", "-T", "-"}, "t/notes.txt\n\nimg/photo.png\n", "ASCII text\n" + kPngText + "\n"},
        Invocation{"NulBytesInALineList",
                   {"-T", "-"},
                   std::string("t/notes.txt\0t/notes.txt\0", 24),
                   "",
                   2,
                   "vemorin-cli: cannot read the list on standard input: holds NUL bytes, as a list of find -print0 "
                   "does: read it with -0\n"},
        // Standard input, in its place among the paths.
        Invocation{"Stdin", {"-"}, "Plain words\n", "/dev/stdin: ASCII text\n"},
        Invocation{"StdinAmongPaths",
                   {"--mime-type", "t/notes.txt", "-", "img/photo.png"},
                   kPng,
                   "t/notes.txt: text/plain\n/dev/stdin: image/png\nimg/photo.png: image/png\n"},
        Invocation{"StdinAsJsonl", {"-f", "jsonl", "-"}, "Plain words\n", TextJson("-", "-") + "}\n"},
        Invocation{"ExcludesAddUp", {"-x", "*.log", "-x", "b*", "x"}, "", "x/c.txt: ASCII text\n"},
        Invocation{"ExcludeBundled", {"-bx*.txt", "x"}, "", "ASCII text\n"},
        // Filters.
        Invocation{"MimeGlob",
                   {"--mime", "image/*", "img"},
                   "",
                   "img/fake.pdf: " + kPngText + "\nimg/photo.png: " + kPngText + "\n"},
        Invocation{"MimeGlobAnyCase",
                   {"--mime=IMAGE/P*", "--mime-type", "img"},
                   "",
                   "img/fake.pdf: image/png\nimg/photo.png: image/png\n"},
        Invocation{"Mismatch", {"--mismatch", "img", "t"}, "", "img/fake.pdf: " + kPngText + " [expected: png]\n"},
        Invocation{
            "MismatchOfTheType", {"--mismatch", "--mime-type", "img"}, "", "img/fake.pdf: image/png [expected: png]\n"},
        // Messages: a row like file's; under a filter, a line on standard error.
        Invocation{
            "MissingFile", {"t/missing"}, "", "t/missing: cannot open `t/missing' (No such file or directory)\n", 1},
        Invocation{"MissingFileUnderAFilter",
                   {"--mime", "image/*", "t/mis\nsing", "img/photo.png"},
                   "",
                   "img/photo.png: " + kPngText + "\n",
                   1,
                   "vemorin-cli: t/mis\\x0Asing: cannot open `t/mis\\\\012sing' (No such file or directory)\n"},
        // Links to folders inside the walked one are followed (the rows name the real place);
        // --no-follow follows none, and a link is then a row of its own.
        Invocation{"FollowsLinksInside", {"links"}, "", "links/real/inside.txt: ASCII text\n"},
        Invocation{"NoFollow",
                   {"--no-follow", "links"},
                   "",
                   "links/link: symbolic link to real\nlinks/real/inside.txt: ASCII text\n"},
        // A listing is a table: TSV by default.
        Invocation{"DatabaseListing",
                   {"-l", "-m", "db"},
                   "",
                   "strength\tdescription\tmime\textensions\ttype\tsource\n"
                   "160\tVemorin probe data\tapplication/x-vemorin-probe\tvprobe\tBinary\tprobe l.1\n"},
        Invocation{
            "DatabaseListingAsJsonl",
            {"-l", "-m", "db", "-f", "jsonl"},
            "",
            "{\"strength\": 160, \"description\": \"Vemorin probe data\", \"mime\": \"application/x-vemorin-probe\", "
            "\"extensions\": [\"vprobe\"], \"type\": \"Binary\", \"source\": \"probe l.1\"}\n"},
        Invocation{"Usage", {"-Q", "t"}, "", "", 2, "vemorin-cli: unknown option -Q\n"},
        Invocation{"StandardInputTwice",
                   {"-T", "-", "-"},
                   "",
                   "",
                   2,
                   "vemorin-cli: standard input (-) can not be both the list of -T and a path\n"},
        Invocation{"MissingList",
                   {"-T", "no\nlist"},
                   "",
                   "",
                   2,
                   "vemorin-cli: cannot read no\\x0Alist: No such file or directory\n"},
        Invocation{"AmbiguousPrefix",
                   {"--mime-", "t"},
                   "",
                   "",
                   2,
                   "vemorin-cli: option --mime- is ambiguous (--mime-type, --mime-encoding)\n"}),
    [](const ::testing::TestParamInfo<Invocation>& test) { return std::string(test.param.name); });

// With -o a streamed format goes to the file, and only once it is whole.
TEST_F(CliFolder, AStreamedFormatGoesToTheOutputFile)
{
    // The output path is relative too, so the file lands in the temporary folder and goes away
    // with it.
    const CliOutcome outcome = Run({"-f", "jsonl", "-o", "out.jsonl", "t/notes.txt"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    // Read in binary mode, so that the comparison sees the bytes exactly as written.
    std::ifstream in(folder_.Path("out.jsonl"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), TextJson("t/notes.txt", "notes.txt") + "}\n");
}

// Real files of the system, of many kinds: the regular files of a few folders, in name order.
std::vector<std::string> SystemFiles()
{
    std::vector<std::string> files;
    // The number is the most files taken from that folder, which bounds the run at 230 system
    // files.
    for (const auto& [folder, count] :
         {std::pair<const char*, size_t>{"/usr/share/doc", 150}, {"/usr/bin", 40}, {"/usr/lib/x86_64-linux-gnu", 40}}) {
        std::vector<std::string> found;
        std::error_code error;
        // The error code replaces exceptions: a folder that does not exist gives an end iterator
        // at once and simply adds no files.
        for (auto it = fs::recursive_directory_iterator(folder, error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            // Entries directly in the folder have depth 0. Those at depth 2 are still listed but
            // not entered: a/b/c is taken, a/b/c/d is not.
            if (it.depth() > 1)
                it.disable_recursion_pending();
            // is_regular_file follows links, so links to files need the second test to stay out.
            if (it->is_regular_file(error) && !it->is_symlink(error))
                found.push_back(it->path().string());
        }
        // Directory order is unspecified. Sorting has to come before the cut, or the files chosen
        // could differ from one run to the next.
        std::sort(found.begin(), found.end());
        // The smaller number keeps resize from growing the list: 30 files with a limit of 40 stay
        // 30 and gain no empty paths.
        found.resize(std::min(found.size(), count));
        files.insert(files.end(), found.begin(), found.end());
    }
    return files;
}

// The parameter is the option that selects the kind of answer, or an empty string for the plain
// description.
class FileParity : public CliFolder, public ::testing::WithParamInterface<const char*> { };

// The default output is file -N's, byte for byte, for the same database.
TEST_P(FileParity, WritesWhatFileWrites)
{
    if (access("/usr/bin/file", X_OK) != 0)
        GTEST_SKIP() << "file(1) is not installed";
    // The name is appended without a separator, so the directory must end in one. Both programs
    // get this database through -m; with different databases their answers could differ for
    // reasons that have nothing to do with the output format.
    const std::string database = GetModuleDirectory() + "magic.mgc";
    std::vector<std::string> paths = SystemFiles();
    // Adds the fixture's files by absolute path, so that kinds the system's folders may lack are
    // compared in every run.
    for (const char* own :
         {"img/photo.png", "pe/tool.exe", "t/notes.txt", "x/a.log", "src/maps.h", "src/subtitles.srt"})
        paths.push_back(folder_.Path(own));
    // Guards against a comparison of almost nothing. Without files from /usr/share/doc at most 40
    // + 40 + 6 = 86 paths remain, and the test fails here.
    ASSERT_GT(paths.size(), 100u);
    // file(1) pads names to line up its answers unless -N is given; the program under test writes
    // unpadded rows by default and needs no such option.
    std::vector<std::string> ours{"-m", database}, theirs{"-N", "-m", database};
    // The empty parameter must not be passed on: as an argument it would count as a path with an
    // empty name.
    if (*GetParam()) {
        ours.push_back(GetParam());
        theirs.push_back(GetParam());
    }
    ours.insert(ours.end(), paths.begin(), paths.end());
    theirs.insert(theirs.end(), paths.begin(), paths.end());
    // Both runs get the same paths in the same order; the last argument puts file(1) in the place
    // of the program under test.
    const CliOutcome file = RunProgram(theirs, folder_.Root(), "", "/usr/bin/file");
    const CliOutcome vemorin = Run(ours);
    ASSERT_EQ(file.status, 0) << file.err;
    // Exactly one line per path. This fails with two plain numbers when rows are missing or split,
    // which is easier to read than the difference of two long outputs. The cast matches the signed
    // type that std::count returns.
    EXPECT_EQ(std::count(vemorin.out.begin(), vemorin.out.end(), '\n'), static_cast<long>(paths.size()));
    EXPECT_EQ(vemorin.out, file.out);
}

INSTANTIATE_TEST_SUITE_P(Answers, FileParity,
                         ::testing::Values("", "-b", "-i", "--mime-type", "--mime-encoding", "--extension"),
                         [](const ::testing::TestParamInfo<const char*>& test) {
                             // googletest does not accept an empty test name, so the empty
                             // parameter gets a word of its own.
                             return *test.param ? CaseName(test.param) : std::string("Description");
                         });

class StdinParity : public CliFolder, public ::testing::WithParamInterface<const char*> { };

// "-" on a pipe answers as the file whose bytes came through it.
TEST_P(StdinParity, AnswersAsTheFile)
{
    // A leading slash marks a file of the system; other parameters are names in the temporary
    // folder, whose path is known only once the fixture exists.
    const std::string path = GetParam()[0] == '/' ? GetParam() : folder_.Path(GetParam());
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // A file that can not be opened also reads as empty. Stopping here keeps the loop from
    // comparing answers about nothing.
    ASSERT_FALSE(bytes.empty()) << path;
    // Both options include -b, which leaves the name out: the file's row would start with its path
    // and the pipe's with /dev/stdin, so full rows could never be equal.
    for (const char* answer : {"-b", "-bi"}) {
        const CliOutcome fromFile = Run({answer, path});
        const CliOutcome fromPipe = Run({answer, "-"}, bytes);
        EXPECT_EQ(fromPipe.out, fromFile.out) << answer;
        EXPECT_EQ(fromPipe.status, 0) << fromPipe.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, StdinParity,
                         ::testing::Values("t/notes.txt", "img/photo.png", "pe/tool.exe",
                                           "/usr/share/doc/file/copyright"),
                         NamedByText());

// jq reads the array and every line on its own, and picks the images by their MIME type.
TEST_F(CliFolder, JqReadsTheJsonOutputs)
{
    if (access("/usr/bin/jq", X_OK) != 0)
        GTEST_SKIP() << "jq is not installed (scripts/setup.sh installs it)";
    // fake.pdf belongs here because the choice goes by detected type and not by extension. The
    // order is that of the rows, by name within img.
    const std::string images = "img/fake.pdf\nimg/photo.png\n";
    for (const char* format : {"json", "jsonl"}) {
        // -a and -p add match numbers and resource rows, and the dash adds standard input, so that
        // jq meets several shapes of row in one output.
        const CliOutcome rows = Run({"-a", "-p", "-f", format, "t", "img", "pe", "-"}, "Plain words\n");
        ASSERT_EQ(rows.status, 0) << rows.err;
        // The array is unpacked with .[], while each line of JSONL is parsed by fromjson. In both,
        // startswith fails on a value that is not a string, so every row must carry a textual
        // mime, even if it is empty.
        const std::string program = std::string(format) == "json"
                                        ? ".[] | select(.mime|startswith(\"image/\")) | .path"
                                        : "fromjson | select(.mime|startswith(\"image/\")) | .path";
        // -R hands jq each line as text: fromjson fails on any line that is not a whole object.
        const std::vector<std::string> jq = std::string(format) == "json"
                                                ? std::vector<std::string>{"-r", program}
                                                : std::vector<std::string>{"-R", "-r", program};
        // The program's output becomes jq's standard input. With -r jq prints bare paths without
        // JSON quotes, which can be compared with the list above.
        const CliOutcome picked = RunProgram(jq, folder_.Root(), rows.out, "/usr/bin/jq");
        // The status is checked apart from the paths: jq can print every image and still have
        // failed on another row.
        EXPECT_EQ(picked.status, 0) << format << ": " << picked.err;
        EXPECT_EQ(picked.out, images) << format;
    }
}

} // namespace
