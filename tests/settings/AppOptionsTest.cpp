/*
 * Runs AppOptions against real files in a temporary folder and checks both the fields it ends up
 * with and the bytes left on disk. Most tests write or save an options file, load it into a fresh
 * object and compare that whole object with LoadedDefaults or NonDefaults, so a field that goes
 * astray shows up even where a test does not name it. Other tests cover which path
 * GetOptionsFilePath picks, given folder permissions, file owners and environment variables. The
 * helpers between the tests build damaged, foreign or re-encoded files and count file events
 * through inotify. Some steps need root and are skipped without it.
 */
#include "settings/AppOptions.h"

#include "app/Utf16File.h"
#include "common/ScopedEnvironment.h"
#include "common/TempFolderTest.h"
#include "fs/InstallLayout.h"
#include "fs/PathUtils.h"
#include "settings/IniSettings.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fsys = std::filesystem;

namespace {

// Compared as a whole with the keys found in a saved file, so a key that is missing, added,
// renamed or moved fails the test. A new option has to be entered here at the position where Save
// writes it.
const std::vector<std::string> kFileOrder = {"Database",
                                             "IncludeSubDirectories",
                                             "EnableFolderExclusionFilters",
                                             "FolderExclusionFilters",
                                             "IncludePeResources",
                                             "DisplayAllMatch",
                                             "TextEditor",
                                             "HexEditor",
                                             "EnableShellIntegration",
                                             "ReportPeResourceVersion",
                                             "ReportPeResourceManifest",
                                             "ReportPeResourceUnknown",
                                             "ReportPeResourceIcon",
                                             "ReportPeResourceCursor",
                                             "ReportPeResourceAnimatedIcon",
                                             "ReportPeResourceAnimatedIconCursor",
                                             "ReportPeResourceMenu",
                                             "ReportPeResourceDialog",
                                             "ReportPeResourceString",
                                             "ReportPeResourceFont",
                                             "ReportPeResourceAccelerator",
                                             "ReportPeResourceMessageTable",
                                             "ReportPeResourceHtml",
                                             "ReportPeResourceRibbon",
                                             "ReportPeResourceRegistry",
                                             "ReportPeResourceMUI",
                                             "ReportPeResourceTypeLib",
                                             "LookInsideArchives",
                                             "ArchiveMaxMembers",
                                             "ArchiveMaxMegabytes",
                                             "CheckWholeText"};

// The keys of the options file's section, in file order, read without the store.
std::vector<std::string> KeysInFile(const std::string& path)
{
    std::string bytes = ReadBytes(path);
    // FF FE marks UTF-16 with the low byte first, the form a newly created options file has. The
    // expectation does not stop the function, so a file in another encoding also yields odd keys
    // below.
    EXPECT_TRUE(bytes.starts_with("\xFF\xFE"));
    std::u16string units;
    // Starts behind the two mark bytes and joins pairs, low byte first: 5B 00 becomes 0x005B, the
    // bracket that opens the section. The casts to unsigned char keep a byte of 0x80 or more from
    // being sign-extended into the other half.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                              static_cast<unsigned char>(bytes[i + 1]) << 8));
    std::string textContent = text::Utf16ToUtf8(units);
    std::vector<std::string> keys;
    std::size_t start = 0;
    while (start < textContent.size()) {
        // Lines end with CR LF, as Windows writes INI files.
        std::size_t end = textContent.find("\r\n", start);
        EXPECT_NE(end, std::string::npos);
        std::string line = textContent.substr(start, end - start);
        // The key ends at the first equals sign, so a value may contain more of them. A line
        // without one can only be the section header, which rules out blank lines and comments in
        // a file that Save created.
        if (line.find('=') != std::string::npos)
            keys.push_back(line.substr(0, line.find('=')));
        else
            EXPECT_EQ(line, "[Vemorin]");
        // A last line without CR LF has already failed the expectation above; moving to the end of
        // the text here keeps the loop from running forever, because npos + 2 would wrap round to
        // 1.
        start = end == std::string::npos ? textContent.size() : end + 2;
    }
    return keys;
}

// What Load gives when the file sets nothing. It differs from a newly constructed AppOptions in
// the two editors, which are empty until Load fills in their default commands.
AppOptions LoadedDefaults()
{
    AppOptions options;
    options.TextEditor = kDefaultTextEditor;
    options.HexEditor = kDefaultHexEditor;
    return options;
}

// A set of values for round trips, with the awkward ones included: a space and a non-ASCII letter
// in the path, quotes and an unexpanded variable in the editor commands, and a negative number.
AppOptions NonDefaults()
{
    AppOptions options;
    options.Database = "/srv/magic db/\xC3\xA4.mgc";
    options.IncludeSubDirectories = 0;
    options.EnableFolderExclusionFilters = 1;
    options.FolderExclusionFilters = "*.exe;*.dll;*.sys";
    options.IncludePeResources = 1;
    options.TextEditor = "\"${HOME}/bin/my editor\" --new-window";
    options.HexEditor = "$HEXEDIT";
    options.EnableShellIntegration = 1;
    options.DisplayAllMatch = 1;
    options.ReportPeResourceUnknown = 0;
    options.ReportPeResourceVersion = 1;
    options.ReportPeResourceManifest = -1;
    // Gives the switches 0, 1, 0, 1 and so on, so that two neighbours swapped in Save or Load do
    // not compare equal.
    for (std::size_t i = 0; i < AppOptions::kReportPeResourceTypeCount; ++i)
        *options.ReportPeResourceType(i) = static_cast<int>(i % 2);
    options.LookInsideArchives = 1;
    options.ArchiveMaxMembers = 500;
    options.ArchiveMaxMegabytes = 64;
    options.CheckWholeText = 1;
    return options;
}

class AppOptionsTest : public TempFolderTest { };

} // namespace

TEST_F(AppOptionsTest, AMissingFileIsCreatedAndGivesEveryDefault)
{
    AppOptions options;
    // Checked before Load, because the constructor and Load give different defaults: the database
    // name is there from the start, the editors are not.
    EXPECT_EQ(options.Database, "magic");
    EXPECT_EQ(options.TextEditor, "");
    EXPECT_EQ(options.HexEditor, "");
    // The folder opt does not exist yet, so Load has to create it as well as the file.
    ASSERT_EQ(options.Load(Path("opt/vemorin.ini")), 1);
    // The new file holds the byte order mark alone. The defaults are in the fields but are not
    // written out until a Save.
    EXPECT_EQ(ReadBytes(Path("opt/vemorin.ini")), "\xFF\xFE");
    EXPECT_EQ(options, LoadedDefaults());
    EXPECT_EQ(options.IncludeSubDirectories, 1);
    EXPECT_EQ(options.ReportPeResourceUnknown, 1);
    EXPECT_EQ(options.ReportPeResourceVersion, 0);
    EXPECT_EQ(options.ReportPeResourceTypeLib, 1);
    EXPECT_EQ(options.LookInsideArchives, 0);
    EXPECT_EQ(options.ArchiveMaxMembers, 100000);
    EXPECT_EQ(options.ArchiveMaxMegabytes, 1024);
    EXPECT_EQ(options.CheckWholeText, 0);
}

TEST_F(AppOptionsTest, SaveWritesAllKeysInFileOrderAndLoadReadsThemBack)
{
    const AppOptions saved = NonDefaults();
    ASSERT_EQ(saved.Save(Path("vemorin.ini")), 1);
    EXPECT_EQ(KeysInFile(Path("vemorin.ini")), kFileOrder);
    AppOptions loaded;
    // Loading into a fresh object means that equality can come only from the file, not from values
    // left over in the saved one.
    loaded.Load(Path("vemorin.ini"));
    EXPECT_EQ(loaded, saved);

    // Saving again over the file changes values in place.
    AppOptions defaults = LoadedDefaults();
    defaults.Save(Path("vemorin.ini"));
    // The same list again shows that the second save neither appended duplicates nor moved a key.
    EXPECT_EQ(KeysInFile(Path("vemorin.ini")), kFileOrder);
    loaded.Load(Path("vemorin.ini"));
    EXPECT_EQ(loaded, defaults);
}

TEST_F(AppOptionsTest, AFileWithOneKeyGivesThatValueAndEveryOtherDefault)
{
    // Plain bytes without a byte order mark, as an editor might leave them; absent keys must not
    // be taken for empty or zero values.
    WriteBytes(Path("vemorin.ini"), "[Vemorin]\r\nIncludeSubDirectories=0\r\n");
    AppOptions options;
    options.Load(Path("vemorin.ini"));
    AppOptions expected = LoadedDefaults();
    expected.IncludeSubDirectories = 0;
    EXPECT_EQ(options, expected);
}

class LongValueTest : public AppOptionsTest, public ::testing::WithParamInterface<std::string> { };

// The limit counts whole characters, not bytes or UTF-16 units. For the four-byte character, 600
// copies are 2400 bytes and the 511 kept are 2044 bytes, although they take 1022 UTF-16 units. A
// cut by units would keep too few, and a cut by bytes could split a character.
TEST_P(LongValueTest, IsLoadedAsItsFirst511Characters)
{
    std::string character = GetParam();
    std::string value;
    for (int i = 0; i < 600; ++i)
        value += character;
    // Written through the store rather than AppOptions, so that the overlong value reaches the
    // file whole and the cut is seen to happen on loading.
    CIniSettings(Path("vemorin.ini")).WriteSectionString("Vemorin", "TextEditor", value);
    AppOptions options;
    options.Load(Path("vemorin.ini"));
    std::string expected;
    for (int i = 0; i < 511; ++i)
        expected += character;
    EXPECT_EQ(options.TextEditor, expected);
    EXPECT_EQ(options.Database, "magic");
}

// The test name is made from the length in bytes, 1, 2 or 4. Names must be unique within the
// suite, so a further character of one of these lengths would need another naming rule.
INSTANTIATE_TEST_SUITE_P(Characters, LongValueTest, ::testing::Values("e", "\xC3\xA9", "\xF0\x9F\x98\x80"),
                         [](const auto& p) { return std::to_string(p.param.size()) + "_byte_character"; });

TEST_F(AppOptionsTest, ADamagedFileKeepsTheKeysThatParse)
{
    std::string garbage;
    // A repeatable sequence that begins 0, 138, 25. As 251 is prime, each run of 251 bytes takes
    // every value from 0 to 250 once, which brings in NUL, line breaks, brackets, equals signs and
    // bytes that are not valid UTF-8.
    for (int i = 0; i < 4096; ++i)
        garbage.push_back(static_cast<char>((i * 7919) % 251));
    // The section comes twice, the second time in lower case and with a last line that has no line
    // break. Keys from both must be found, with the garbage between them ignored.
    std::string damaged = garbage + "\n[Vemorin]\nDatabase=/data/m.mgc\nIncludePeResources=1\n" + garbage +
                          "\n[vemorin]\nDisplayAllMatch=1";
    WriteBytes(Path("vemorin.ini"), damaged);

    AppOptions options;
    options.Load(Path("vemorin.ini"));
    AppOptions expected = LoadedDefaults();
    expected.Database = "/data/m.mgc";
    expected.IncludePeResources = 1;
    expected.DisplayAllMatch = 1;
    EXPECT_EQ(options, expected);

    // Saving one change must not cost anything else: the keys that were read come back, and the
    // garbage is still in the file byte for byte.
    options.ReportPeResourceIcon = 0;
    options.Save(Path("vemorin.ini"));
    AppOptions reloaded;
    reloaded.Load(Path("vemorin.ini"));
    expected.ReportPeResourceIcon = 0;
    EXPECT_EQ(reloaded, expected);
    EXPECT_NE(ReadBytes(Path("vemorin.ini")).find(garbage), std::string::npos);
}

TEST_F(AppOptionsTest, AnUnusableFileLeavesTheDefaults)
{
    fsys::create_directory(Path("vemorin.ini"));
    AppOptions options;
    options.Load(Path("vemorin.ini"));
    EXPECT_EQ(options, LoadedDefaults());
    // A directory cannot be opened or replaced as a file, so Save reports 0 and has to leave the
    // directory standing.
    EXPECT_EQ(NonDefaults().Save(Path("vemorin.ini")), 0);
    EXPECT_TRUE(fsys::is_directory(Path("vemorin.ini")));
}

namespace {

// A place where no options file can be written, given within the test's folder, and the errno
// that says why.
struct UnsavablePlace {
    // Becomes the last part of the test name, so it may hold only letters and digits, as
    // GoogleTest asks.
    const char* name;
    // Runs before the save and makes the obstacle. Being a plain function pointer, it takes only
    // lambdas without captures, which is why the folder is passed in.
    void (*prepare)(const std::string& root);
    std::string (*path)(const std::string& root);
    int error;
};

class UnsavablePlaceTest : public TempFolderTest, public ::testing::WithParamInterface<UnsavablePlace> { };

std::string InTheFolder(const std::string& root)
{
    return root + "/vemorin.ini";
}

// Each row blocks the save for one reason. The link points to an ordinary file that exists, so
// ELOOP comes from the link itself and not from a broken target. The name of 5000 characters
// exceeds both the Linux limit for one name, 255 bytes, and the one for a path, 4096.
const UnsavablePlace kUnsavablePlaces[] = {
    {"BelowDevNull", [](const std::string&) {}, [](const std::string&) { return std::string("/dev/null/vemorin.ini"); },
     ENOTDIR},
    {"BelowAFile", [](const std::string& root) { WriteBytes(root + "/plain", "x"); },
     [](const std::string& root) { return root + "/plain/vemorin.ini"; }, ENOTDIR},
    {"AFolderInItsPlace", [](const std::string& root) { fsys::create_directory(InTheFolder(root)); }, InTheFolder,
     EISDIR},
    {"ALinkInItsPlace",
     [](const std::string& root) {
         WriteBytes(root + "/target.ini", "");
         fsys::create_symlink(root + "/target.ini", InTheFolder(root));
     },
     InTheFolder, ELOOP},
    {"APathTooLongToNameAFile", [](const std::string&) {},
     [](const std::string& root) { return root + "/" + std::string(5000, 'n'); }, ENAMETOOLONG},
};

} // namespace

// A save that did not reach the file says so, with the cause, whatever it failed at: the
// folder, the file's place, or the path itself.
TEST_P(UnsavablePlaceTest, SaveFailsWithTheCause)
{
    GetParam().prepare(root_);
    // Starts at a value that is no errno, so a Save that fails without setting the cause is
    // noticed.
    int error = -1;
    EXPECT_EQ(NonDefaults().Save(GetParam().path(root_), &error), 0);
    EXPECT_EQ(error, GetParam().error) << std::strerror(error);
}

INSTANTIATE_TEST_SUITE_P(Places, UnsavablePlaceTest, ::testing::ValuesIn(kUnsavablePlaces),
                         [](const auto& place) { return std::string(place.param.name); });

TEST_F(AppOptionsTest, ASaveThatWorkedGivesNoCause)
{
    // Starting from -1 shows that a successful Save sets the cause to 0 rather than leaving it
    // untouched.
    int error = -1;
    EXPECT_EQ(NonDefaults().Save(Path("vemorin.ini"), &error), 1);
    EXPECT_EQ(error, 0);
}

TEST_F(AppOptionsTest, AHandWrittenLatin1PathSurvivesLoadAndSave)
{
    // One file mixes a lone E9 byte, which is not valid UTF-8, with a proper two-byte sequence.
    // Neither may be converted into the other. The literal is split before the d because a hex
    // escape would otherwise take that letter as another digit.
    const std::string file = "; by hand\n[Vemorin]\nDatabase=/data/caf\xE9.mgc\nTextEditor=/opt/\xC3\xA9"
                             "d\n";
    WriteBytes(Path("vemorin.ini"), file);
    AppOptions options;
    options.Load(Path("vemorin.ini"));
    EXPECT_EQ(options.Database, "/data/caf\xE9.mgc");
    EXPECT_EQ(options.TextEditor, "/opt/\xC3\xA9"
                                  "d");
    options.Save(Path("vemorin.ini"));
    // The comment and the lines written by hand must stay exactly as they are at the start of the
    // file; the keys it lacked may only follow them.
    EXPECT_TRUE(ReadBytes(Path("vemorin.ini")).starts_with(file)) << ReadBytes(Path("vemorin.ini"));
}

namespace {

struct EncodingCase {
    const char* name;
    // Kept apart from the encoded text, as the same encoding is tested with and without it; empty
    // means that the encoding has to be recognised from the content.
    std::string byteOrderMark;
    std::string (*encode)(std::string_view utf8);
};

void PrintTo(const EncodingCase& c, std::ostream* out)
{
    *out << c.name;
}

// Changes nothing; it gives the UTF-8 rows a function of the same type as the converting ones.
std::string Utf8(std::string_view text)
{
    return std::string(text);
}

// Writes the high byte of each unit first, so U+00E4 becomes 00 E4. A character beyond U+FFFF
// arrives as two units, and each is written in turn.
std::string Utf16Be(std::string_view utf8)
{
    std::string bytes;
    for (char16_t unit : text::Utf8ToUtf16(utf8)) {
        bytes.push_back(static_cast<char>(unit >> 8));
        bytes.push_back(static_cast<char>(unit & 0xFF));
    }
    return bytes;
}

// Counts byte matches and moves on by one byte after each, so overlapping ones count too: aa
// occurs twice in aaa.
std::size_t Occurrences(const std::string& bytes, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = bytes.find(part); at != std::string::npos; at = bytes.find(part, at + 1))
        ++count;
    return count;
}

class EncodingTest : public AppOptionsTest, public ::testing::WithParamInterface<EncodingCase> { };

} // namespace

// Whatever encoding the file came in, it is read, and written back in it; a Latin-1 path keeps
// its bytes.
TEST_P(EncodingTest, FileIsReadAndWrittenBackInItsEncoding)
{
    const EncodingCase& c = GetParam();
    const std::string header = c.byteOrderMark + c.encode("; by hand\r\n[Vemorin]\r\n");
    WriteBytes(Path("vemorin.ini"), header + c.encode("Database=/srv/\xC3\xA4.mgc\r\nIncludeSubDirectories=0\r\n"));
    AppOptions options;
    options.Load(Path("vemorin.ini"));
    AppOptions expected = LoadedDefaults();
    expected.Database = "/srv/\xC3\xA4.mgc";
    expected.IncludeSubDirectories = 0;
    EXPECT_EQ(options, expected);

    // E9 and FF are not valid UTF-8 here, yet they must survive even in a UTF-16 file, where a
    // byte cannot simply be copied as it is.
    options.Database = "/data/caf\xE9/\xFF.mgc";
    options.DisplayAllMatch = 1;
    options.Save(Path("vemorin.ini"));
    const std::string saved = ReadBytes(Path("vemorin.ini"));
    // The unchanged start shows that the byte order mark, the comment and the section line were
    // kept in their encoding; the counts below show that no second section was added and that the
    // new key was written once, in that encoding too.
    EXPECT_TRUE(saved.starts_with(header));
    EXPECT_EQ(Occurrences(saved, c.encode("[Vemorin]")), 1u);
    EXPECT_EQ(Occurrences(saved, c.encode("DisplayAllMatch=1\r\n")), 1u);
    AppOptions reloaded;
    reloaded.Load(Path("vemorin.ini"));
    EXPECT_EQ(reloaded, options);
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, EncodingTest,
    ::testing::Values(EncodingCase{"utf8", "", &Utf8}, EncodingCase{"utf8_bom", "\xEF\xBB\xBF", &Utf8},
                      EncodingCase{"utf16le_bom", "\xFF\xFE", &Utf16Le}, EncodingCase{"utf16le", "", &Utf16Le},
                      EncodingCase{"utf16be_bom", "\xFE\xFF", &Utf16Be}, EncodingCase{"utf16be", "", &Utf16Be}),
    [](const auto& p) { return std::string(p.param.name); });

namespace {

// What happens to one file of a folder, as inotify reports it.
class FileEvents {
public:
    struct Counts {
        int opened = 0;
        int closedAfterWriting = 0;
        int movedInto = 0;
    };

    // Watches the folder and not the file, because a rename puts a new file under the name and a
    // watch on the old one would miss it. Reading must not block, as Take reads until the queue is
    // empty.
    FileEvents(const std::string& folder, std::string name)
        : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), name_(std::move(name))
    {
        EXPECT_GE(inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_CLOSE_WRITE | IN_MOVED_TO), 0);
    }
    ~FileEvents() { close(fd_); }

    // The events since the last call; the kernel has queued them when the calls returned.
    Counts Take()
    {
        Counts counts;
        alignas(inotify_event) char buffer[65536];
        // Ends when the queue is empty: the non-blocking read then returns -1. Several events may
        // come in one read, so the inner loop walks through the buffer.
        for (ssize_t length; (length = read(fd_, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                // Events about the folder itself carry no name and have length 0. Those of other
                // files, such as the temporary file of a save, are left out of the counts.
                if (event->len > 0 && name_ == event->name) {
                    counts.opened += (event->mask & IN_OPEN) != 0;
                    counts.closedAfterWriting += (event->mask & IN_CLOSE_WRITE) != 0;
                    counts.movedInto += (event->mask & IN_MOVED_TO) != 0;
                }
                // Records vary in size: the name follows the fixed part, and len includes its
                // padding.
                at += sizeof(inotify_event) + event->len;
            }
        }
        return counts;
    }

private:
    int fd_;
    std::string name_;
};

} // namespace

// Settings are read once and written once, whatever the number of keys: a large file is not
// read and replaced once per key. The file is replaced by a rename, never written in place.
TEST_F(AppOptionsTest, LoadReadsTheFileOnceAndSaveReplacesItOnce)
{
    NonDefaults().Save(Path("vemorin.ini"));
    // The watch starts after the first save, so that creating the file is not counted as part of
    // the load.
    FileEvents events(root_, "vemorin.ini");
    AppOptions options;
    options.Load(Path("vemorin.ini"));
    FileEvents::Counts load = events.Take();
    EXPECT_EQ(load.opened, 1);
    EXPECT_EQ(load.movedInto, 0);

    options.Save(Path("vemorin.ini"));
    FileEvents::Counts save = events.Take();
    // One opening is allowed, for reading what is already there. The new content is written under
    // another name, so no close after writing may appear for this one, just a single move onto it.
    EXPECT_LE(save.opened, 1);
    EXPECT_EQ(save.closedAfterWriting, 0);
    EXPECT_EQ(save.movedInto, 1);
    AppOptions reloaded;
    reloaded.Load(Path("vemorin.ini"));
    EXPECT_EQ(reloaded, NonDefaults());
}

TEST(ReportPeResourceTypeTest, IndexesTheSwitchesFromIconToTypeLib)
{
    const std::vector<int AppOptions::*> fields = {
        &AppOptions::ReportPeResourceIcon,         &AppOptions::ReportPeResourceCursor,
        &AppOptions::ReportPeResourceAnimatedIcon, &AppOptions::ReportPeResourceAnimatedIconCursor,
        &AppOptions::ReportPeResourceMenu,         &AppOptions::ReportPeResourceDialog,
        &AppOptions::ReportPeResourceString,       &AppOptions::ReportPeResourceFont,
        &AppOptions::ReportPeResourceAccelerator,  &AppOptions::ReportPeResourceMessageTable,
        &AppOptions::ReportPeResourceHtml,         &AppOptions::ReportPeResourceRibbon,
        &AppOptions::ReportPeResourceRegistry,     &AppOptions::ReportPeResourceMUI,
        &AppOptions::ReportPeResourceTypeLib};
    ASSERT_EQ(fields.size(), AppOptions::kReportPeResourceTypeCount);
    AppOptions options;
    // Compares addresses, not values, since many switches hold the same number and a wrong index
    // would go unnoticed.
    for (std::size_t i = 0; i < fields.size(); ++i)
        EXPECT_EQ(options.ReportPeResourceType(i), &(options.*fields[i])) << i;
    // The first index past the end gives null, which lets a caller notice the end of the list.
    EXPECT_EQ(options.ReportPeResourceType(fields.size()), nullptr);
}

// Each kind names the switch of its key, in any case; the kinds are the 18 switches' own.
TEST(ReportPeResourceSwitchTest, NamesTheSwitchOfEachKindInAnyCase)
{
    struct Named {
        const char* kind;
        int AppOptions::*field;
    };
    const std::vector<Named> named = {{"Version", &AppOptions::ReportPeResourceVersion},
                                      {"manifest", &AppOptions::ReportPeResourceManifest},
                                      {"UNKNOWN", &AppOptions::ReportPeResourceUnknown},
                                      {"AnimatedIcon", &AppOptions::ReportPeResourceAnimatedIcon},
                                      {"animatediconcursor", &AppOptions::ReportPeResourceAnimatedIconCursor},
                                      {"String", &AppOptions::ReportPeResourceString},
                                      {"mui", &AppOptions::ReportPeResourceMUI},
                                      {"TypeLib", &AppOptions::ReportPeResourceTypeLib}};
    AppOptions options;
    for (const Named& n : named)
        EXPECT_EQ(options.ReportPeResourceSwitch(n.kind), &(options.*n.field)) << n.kind;
    // Near misses: a full key name, a plural and a group word must give null, so a kind is matched
    // whole and not by its beginning or its end.
    for (const char* none : {"", "all", "Report", "ReportPeResourceIcon", "Icons", "Image"})
        EXPECT_EQ(options.ReportPeResourceSwitch(none), nullptr) << none;

    std::vector<const int*> switches;
    for (std::string_view kind : AppOptions::kReportPeResourceKinds)
        switches.push_back(options.ReportPeResourceSwitch(kind));
    // Fixes the order of the kinds as well: version, manifest and unknown come first, then the
    // switches in the order of their index.
    std::vector<const int*> expected = {&options.ReportPeResourceVersion, &options.ReportPeResourceManifest,
                                        &options.ReportPeResourceUnknown};
    for (std::size_t i = 0; i < AppOptions::kReportPeResourceTypeCount; ++i)
        expected.push_back(options.ReportPeResourceType(i));
    EXPECT_EQ(switches, expected);
}

namespace { } // namespace

TEST_F(AppOptionsTest, OptionsFileLiesNextToTheProgramWithTheIniExtension)
{
    // The dot in this folder's name must not be taken for the start of an extension: a.b/prog
    // becomes a.b/prog.ini, not a.ini.
    fsys::create_directory(Path("a.b"));
    EXPECT_EQ(GetOptionsFilePath(Path("vemorin")), Path("vemorin.ini"));
    EXPECT_EQ(GetOptionsFilePath(Path("Vemorin64.exe")), Path("Vemorin64.ini"));
    EXPECT_EQ(GetOptionsFilePath(Path("a.b/prog")), Path("a.b/prog.ini"));
    EXPECT_EQ(GetOptionsFilePath(), GetModulePath() + ".ini");
}

TEST_F(AppOptionsTest, OptionsFileMovesToTheConfigFolderWhenTheProgramsFolderIsNotWritable)
{
    // The folder missing is not created, so no options file could be written next to this program.
    const std::string program = Path("missing/vemorin");
    {
        CScopedEnvironment config("XDG_CONFIG_HOME", Path("config"));
        EXPECT_EQ(GetOptionsFilePath(program), Path("config/vemorin/vemorin.ini"));
    }
    CScopedEnvironment home("HOME", Path("home"));
    // Unset, empty and relative values are all passed over, as the XDG rules for base directories
    // ask, and the path falls back to .config below HOME.
    for (std::optional<std::string> ignored : {std::optional<std::string>(), std::optional<std::string>(""),
                                               std::optional<std::string>("relative/config")}) {
        CScopedEnvironment config("XDG_CONFIG_HOME", ignored);
        EXPECT_EQ(GetOptionsFilePath(program), Path("home/.config/vemorin/vemorin.ini"));
    }
    // The store creates the configuration folders on first use.
    CScopedEnvironment config("XDG_CONFIG_HOME", Path("config"));
    NonDefaults().Save(GetOptionsFilePath(program));
    AppOptions loaded;
    loaded.Load(Path("config/vemorin/vemorin.ini"));
    EXPECT_EQ(loaded, NonDefaults());
}

namespace {

constexpr uid_t kOtherUser = 65534;

// A folder for the program, with the mode given (umask aside), and its options file path.
std::string ProgramFolder(const std::string& folder, mode_t mode)
{
    // The mode is set by a separate chmod because the umask would strip bits from the mode of a
    // newly created folder.
    fsys::create_directories(folder);
    EXPECT_EQ(chmod(folder.c_str(), mode), 0);
    return folder + "/vemorin";
}

} // namespace

// Another user who may write the program's folder could plant options in it (an editor of
// theirs) or replace the file while it is used; the options then live in the user's own folder.
TEST_F(AppOptionsTest, AProgramFolderOthersMayWriteHoldsNoOptions)
{
    CScopedEnvironment config("XDG_CONFIG_HOME", Path("config"));
    // Writable by everyone, the same with the sticky bit, and writable by the group. The sticky
    // bit does not help, since others could still create the file. The folder names use the
    // decimal values, 511, 1023 and 509, and so differ.
    for (mode_t shared : {0777, 01777, 0775}) {
        const std::string program = ProgramFolder(Path("shared" + std::to_string(shared)), shared);
        EXPECT_EQ(GetOptionsFilePath(program), Path("config/vemorin/vemorin.ini")) << std::oct << shared;
    }
    EXPECT_EQ(GetOptionsFilePath(ProgramFolder(Path("own"), 0755)), Path("own/vemorin.ini"));
}

// An installed program's folder is a system folder that root may write; its options are the
// user's all the same.
TEST_F(AppOptionsTest, AnInstalledProgramKeepsItsOptionsInTheConfigFolder)
{
    CScopedEnvironment config("XDG_CONFIG_HOME", Path("config"));
    const std::string program = ProgramFolder(Path("prefix/bin"), 0755);
    const std::string library = InstalledLibraryDirectory(Path("prefix/bin/"));
    fsys::create_directories(library);
    EXPECT_EQ(GetOptionsFilePath(program), Path("prefix/bin/vemorin.ini")) << "no library yet: a build folder";
    // The temporary stream closes at the end of this statement, so the library file is in place
    // before the path is asked for again. Its presence is all that changes between the two checks.
    std::ofstream(library + kMagicLibraryFileName) << "library";
    EXPECT_EQ(GetOptionsFilePath(program), Path("config/vemorin/vemorin.ini"));
}

TEST_F(AppOptionsTest, AnOptionsFileOfAnotherUserIsNotLoaded)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    CScopedEnvironment config("XDG_CONFIG_HOME", Path("config"));
    // The folder itself passes the permission check, so the owner of the options file is the one
    // reason for turning to the configuration folder.
    const std::string program = ProgramFolder(Path("program"), 0755);
    WriteBytes(program + ".ini", "[Vemorin]\r\nTextEditor=/home/intruder/editor\r\n");
    ASSERT_EQ(chown((program + ".ini").c_str(), kOtherUser, kOtherUser), 0);
    const std::string file = GetOptionsFilePath(program);
    EXPECT_EQ(file, Path("config/vemorin/vemorin.ini"));
    AppOptions options;
    options.Load(file);
    EXPECT_EQ(options, LoadedDefaults());
}

// A link in the options file's place is neither read nor written through: it could lead to a
// file of somebody else.
TEST_F(AppOptionsTest, ALinkInPlaceOfTheOptionsFileIsNotFollowed)
{
    const std::string target = "[Vemorin]\r\nTextEditor=/home/intruder/editor\r\n";
    WriteBytes(Path("target.ini"), target);
    fsys::create_symlink(Path("target.ini"), Path("vemorin.ini"));
    AppOptions options;
    options.Load(Path("vemorin.ini"));
    EXPECT_EQ(options, LoadedDefaults());
    NonDefaults().Save(Path("vemorin.ini"));
    // The target belongs to the same user and could be written, so its unchanged bytes show that
    // the link itself was refused.
    EXPECT_EQ(ReadBytes(Path("target.ini")), target);
    EXPECT_TRUE(fsys::is_symlink(Path("vemorin.ini")));
}

namespace {

// A process identifier that no process has: a child's, after it ended.
pid_t EndedProcess()
{
    const pid_t child = fork();
    // Leaves the child at once, without running exit handlers or flushing output buffers copied
    // from the test process.
    if (child == 0)
        _exit(0);
    // Until it is waited for, an ended child stays in the process table and its identifier still
    // counts as in use.
    waitpid(child, nullptr, 0);
    return child;
}

void MakeOld(const std::string& path)
{
    // An hour back for both access and modification time. The flag below ages a link itself and
    // not the file it points to.
    const timespec anHourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), anHourAgo, AT_SYMLINK_NOFOLLOW), 0);
}

} // namespace

// A save that was killed leaves its temporary file beside the options file; the next start
// removes such files, and only those: the temporary files of saves still running, and files of
// other names or owners, stay.
TEST_F(AppOptionsTest, LoadRemovesTheTemporaryFilesOfKilledSaves)
{
    const std::string ended = std::to_string(EndedProcess());
    const std::string running = std::to_string(getpid());
    const std::vector<std::string> leftovers = {".vemorin.ini." + ended + ".0.tmp",
                                                ".vemorin.ini." + ended + ".17.tmp"};
    // Each name departs from a leftover in one respect: a living process, another options file, no
    // leading dot, a counter that is not a number, something after the ending, or a wholly
    // different name.
    std::vector<std::string> kept = {
        ".vemorin.ini." + running + ".0.tmp", // a save of this process
        ".other.ini." + ended + ".0.tmp", // another file's
        "vemorin.ini." + ended + ".0.tmp", // not a name we use
        ".vemorin.ini." + ended + ".x.tmp",   ".vemorin.ini." + ended + ".0.tmp.bak", "notes.tmp"};
    for (const std::string& name : leftovers)
        WriteBytes(Path(name), "partial");
    for (const std::string& name : kept)
        WriteBytes(Path(name), "partial");
    // A link of our name: we only ever leave regular files behind.
    const std::string link = ".vemorin.ini." + ended + ".1.tmp";
    fsys::create_symlink(Path("notes.tmp"), Path(link));
    kept.push_back(link);
    if (geteuid() == 0) {
        const std::string others = ".vemorin.ini." + ended + ".2.tmp";
        WriteBytes(Path(others), "theirs");
        ASSERT_EQ(lchown(Path(others).c_str(), kOtherUser, kOtherUser), 0);
        kept.push_back(others);
    }
    // Ageing comes after all the writing, which would set the time anew. The files to keep are
    // aged as well, so that their age cannot be what saves them.
    for (const std::string& name : leftovers)
        MakeOld(Path(name));
    for (const std::string& name : kept)
        MakeOld(Path(name));
    // One that was just written may belong to a save on another machine sharing the folder.
    const std::string recent = ".vemorin.ini." + ended + ".3.tmp";
    WriteBytes(Path(recent), "partial");
    kept.push_back(recent);

    AppOptions options;
    options.Load(Path("vemorin.ini"));
    for (const std::string& name : leftovers)
        EXPECT_FALSE(fsys::exists(Path(name))) << name;
    // The link is tested as a link first, because exists follows it and would report on notes.tmp
    // instead.
    for (const std::string& name : kept)
        EXPECT_TRUE(fsys::is_symlink(Path(name)) || fsys::exists(Path(name))) << name;
}

// A program that only borrows the options reads them and changes nothing: a missing file is not
// created, temporaries beside it stay, and a file it cannot read leaves the fields as they were.
TEST_F(AppOptionsTest, ReadReadsEveryKeyAndTouchesNothing)
{
    AppOptions options;
    EXPECT_EQ(options.Read(Path("opt/vemorin.ini")), CIniFile::LoadResult::Missing);
    EXPECT_FALSE(fsys::exists(Path("opt")));
    // Still equal to a constructed object, with empty editors: unlike Load, Read does not fill in
    // the default commands when the file is missing.
    EXPECT_EQ(options, AppOptions());

    NonDefaults().Save(Path("vemorin.ini"));
    const std::string leftover = ".vemorin.ini." + std::to_string(EndedProcess()) + ".0.tmp";
    WriteBytes(Path(leftover), "partial");
    MakeOld(Path(leftover)); // Load would remove it
    // The folder's names and the file's bytes are recorded after the leftover is in place, so both
    // its removal and a rewritten options file would show.
    const std::vector<std::string> before = FolderNames(root_);
    const std::string bytes = ReadBytes(Path("vemorin.ini"));
    EXPECT_EQ(options.Read(Path("vemorin.ini")), CIniFile::LoadResult::Loaded);
    EXPECT_EQ(options, NonDefaults());
    EXPECT_EQ(FolderNames(root_), before);
    EXPECT_EQ(ReadBytes(Path("vemorin.ini")), bytes);

    // The link leads to a valid file full of other values, so a Read that followed it would change
    // the fields as well as the result.
    fsys::create_symlink(Path("vemorin.ini"), Path("link.ini"));
    AppOptions unread;
    EXPECT_EQ(unread.Read(Path("link.ini")), CIniFile::LoadResult::Failed);
    EXPECT_EQ(unread, AppOptions());
}
