/*
 * Turns the arguments of vemorin-cli into a checked set of options or one line that says why they
 * are refused, and holds the help text. A parse feeds a private copy of the arguments to
 * getopt_long, handles one option at a time, takes what is left as paths, and only then tests
 * which options fit together, since they may come in any order. The first failure ends it: the
 * helpers store a message and return false, which travels up to the outcome. The error texts read
 * getopt's globals (optind, optopt, optarg), so they must be built before the next getopt call.
 */
#include "cli/CliOptions.h"

#include "settings/AppOptions.h"

#include <getopt.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

// Values of the options that have no short form.
enum LongOnly : int {
    // Numbering starts above the range of a single byte, so these values can not collide with an
    // option letter. OptionName, IsShortOption and Unknown all rely on 0x100 as that border; a
    // value below it would be printed as a letter.
    kMime = 0x100,
    kMimeType,
    kMimeEncoding,
    kExtension,
    kNoFollow,
    kMismatch,
    kCheckDatabase,
    kCompileDatabase,
    kCompareDatabase,
    kCheckText,
    kPeReport,
    kUseOptions,
    kOptionsFile,
    kPrintWalk,
    kFromWalk,
};

// An option with a short form carries its letter as value, so one case in Parser::Option serves
// both spellings. The flag field is null throughout, which makes getopt_long return the value
// instead of storing it. The all-null entry ends the table for getopt_long and for the loop in
// LongOptionsNamed, so new options go before it, and a new letter must also go into kShortOptions.
const option kLongOptions[] = {
    {"all-matches", no_argument, nullptr, 'a'},
    {"brief", no_argument, nullptr, 'b'},
    {"mime", optional_argument, nullptr, kMime},
    {"mime-type", no_argument, nullptr, kMimeType},
    {"mime-encoding", no_argument, nullptr, kMimeEncoding},
    {"extension", no_argument, nullptr, kExtension},
    {"mismatch", no_argument, nullptr, kMismatch},
    {"null", no_argument, nullptr, '0'},
    {"subdirectories", no_argument, nullptr, 'r'},
    {"no-subdirectories", no_argument, nullptr, 'R'},
    {"no-follow", no_argument, nullptr, kNoFollow},
    {"pe-resources", no_argument, nullptr, 'p'},
    {"no-pe-resources", no_argument, nullptr, 'P'},
    {"pe-report", required_argument, nullptr, kPeReport},
    {"use-options", no_argument, nullptr, kUseOptions},
    {"options-file", required_argument, nullptr, kOptionsFile},
    {"archives", no_argument, nullptr, 'z'},
    {"check-text", no_argument, nullptr, kCheckText},
    {"exclude", required_argument, nullptr, 'x'},
    {"database", required_argument, nullptr, 'm'},
    {"engines", required_argument, nullptr, 'j'},
    {"format", required_argument, nullptr, 'f'},
    {"output", required_argument, nullptr, 'o'},
    {"files-from", required_argument, nullptr, 'T'},
    {"list-database", no_argument, nullptr, 'l'},
    {"check-database", required_argument, nullptr, kCheckDatabase},
    {"compile-database", required_argument, nullptr, kCompileDatabase},
    {"compare-database", required_argument, nullptr, kCompareDatabase},
    {"no-sandbox", no_argument, nullptr, 'S'},
    {"print-walk", no_argument, nullptr, kPrintWalk},
    {"from-walk", required_argument, nullptr, kFromWalk},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// The leading ":" makes a missing value an answer of its own (':'), and silences getopt.
constexpr const char* kShortOptions = ":abi0rRpPzx:m:j:f:o:T:lShV";

// Used only in the message for an unknown format. It is written by hand beside the map in
// FormatNamed, so a format added there must be added here too.
const char* const kFormatNames = "file, text, csv, xml, html, rtf, json, jsonl or tsv";

// "all", or the kind of a report switch of the options file, in any case.
bool IsReportKind(const std::string& name)
{
    // The lengths are compared first, so a kind can not match by its beginning alone: "icon" fits
    // "Icon" but not "IconX". The bounded compare is needed because a string_view need not end
    // with a NUL.
    const auto same = [&name](std::string_view kind) {
        return kind.size() == name.size() && strncasecmp(kind.data(), name.data(), kind.size()) == 0;
    };
    return same("all") ||
           std::any_of(AppOptions::kReportPeResourceKinds.begin(), AppOptions::kReportPeResourceKinds.end(), same);
}

// Joins the kinds with ", " for the error message, putting the separator before each name but the
// first. It reads the same table as IsReportKind, so the message can not name a kind that would
// then be refused.
std::string ReportKindNames()
{
    std::string names;
    for (std::string_view kind : AppOptions::kReportPeResourceKinds)
        names += std::string(names.empty() ? "" : ", ") + std::string(kind);
    return names;
}

// The match is exact and in lower case: "json" is found, "JSON" is not, unlike the resource kinds,
// which are taken in any case. An unknown name gives an empty optional, from which Format makes
// the error.
std::optional<OutputFormat> FormatNamed(const std::string& name)
{
    static const std::map<std::string, OutputFormat> formats{
        {"file", OutputFormat::FileStyle}, {"text", OutputFormat::Text},   {"csv", OutputFormat::Csv},
        {"xml", OutputFormat::Xml},        {"html", OutputFormat::Html},   {"rtf", OutputFormat::Rtf},
        {"json", OutputFormat::Json},      {"jsonl", OutputFormat::Jsonl}, {"tsv", OutputFormat::Tsv}};
    auto it = formats.find(name);
    // The value is wrapped in an optional by hand because nullopt and a bare OutputFormat have no
    // common type for the conditional.
    return it == formats.end() ? std::nullopt : std::optional(it->second);
}

// Reads a decimal count from 1 to 1024, or gives nothing. The caller words the error.
std::optional<size_t> Count(const std::string& text)
{
    char* end = nullptr;
    const unsigned long n = std::strtoul(text.c_str(), &end, 10);
    // The whole text must be used up: for "8x" the end pointer stops at the x and the text is
    // refused. A number too large for unsigned long needs no check of errno, because strtoul then
    // returns the largest value, which is over 1024. Text without digits, such as "abc", leaves
    // the end pointer at its start and is refused as well.
    if (text.empty() || *end != '\0' || n < 1 || n > 1024)
        return std::nullopt;
    return static_cast<size_t>(n);
}

// "type/subtype" made of the characters of MIME tokens and of glob patterns.
bool LooksLikeMimeGlob(const char* text)
{
    // The slash is left out on purpose. The test below has already made sure there is exactly one,
    // and the loop lets it pass by itself.
    static const char kAllowed[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.+-_*?[]!";
    const char* slash = std::strchr(text, '/');
    if (!slash || slash == text || slash[1] == '\0' || std::strchr(slash + 1, '/') || text[0] == '-')
        return false;
    for (const char* c = text; *c; ++c)
        if (*c != '/' && !std::strchr(kAllowed, *c))
            return false;
    return true;
}

// Looks at the name itself and not at what a link leads to, so a dangling link counts as existing.
// Each failure of lstat counts as absent, a folder that may not be searched included.
bool Exists(const char* path)
{
    struct stat info { };
    return lstat(path, &info) == 0;
}

// The long options that `name` (without "--" and value) names: itself alone when it is one
// exactly, else every option it is a prefix of.
std::vector<const option*> LongOptionsNamed(const std::string& name)
{
    std::vector<const option*> found;
    for (const option* o = kLongOptions; o->name; ++o) {
        // The exact name must win at once. "mime" is also the beginning of "mime-type" and
        // "mime-encoding" and would otherwise come back as three options; "mime-" does come back
        // as those two.
        if (name == o->name)
            return {o};
        // Without the test for an empty name, a compare of zero characters would succeed for each
        // option and "--=x" would be called ambiguous instead of unknown.
        if (!name.empty() && std::strncmp(o->name, name.c_str(), name.size()) == 0)
            found.push_back(o);
    }
    return found;
}

// Serves one parse. argv_ points into the strings of storage_, so storage_ must not change once
// the constructor has run, and a copied Parser would still point at the strings of the one it was
// copied from.
class Parser {
public:
    explicit Parser(const std::vector<std::string>& args) : storage_(args)
    {
        // getopt skips element 0 as the program's name, so without this entry the first real
        // argument would be lost. The cast only fits the literal to getopt's signature:
        // getopt_long reorders the pointers and does not write to the characters.
        argv_.push_back(const_cast<char*>("vemorin-cli"));
        for (std::string& a : storage_)
            argv_.push_back(a.data());
        // getopt expects a null after the last argument. Because of it the argument count is
        // argv_.size() - 1 wherever this class needs it.
        argv_.push_back(nullptr);
    }

    // Collects the options, then the paths, then checks them together. An outcome holds either
    // options or a message; what was gathered before a failure is dropped.
    ParseOutcome Run()
    {
        optind = 0; // a full restart of getopt's state, for a second parse in one process
        opterr = 0;
        const int argc = static_cast<int>(argv_.size() - 1);
        // getopt_long moves elements that are no options behind the others as it goes, so options
        // may follow paths: "a.bin -b c.bin" sets brief and leaves a.bin and c.bin, in that order.
        // With POSIXLY_CORRECT set it stops at the first path instead. The loop does not stop at
        // --help, so a bad option after it is still an error.
        for (int c; (c = getopt_long(argc, argv_.data(), kShortOptions, kLongOptions, nullptr)) != -1;) {
            if (!Option(c))
                return {std::nullopt, error_};
        }
        // When the loop ends, optind is the index of the first element that is no option. Whatever
        // follows a "--" lands here too, even when it starts with a dash.
        for (int i = optind; i < argc; ++i)
            options_.paths.emplace_back(argv_[static_cast<size_t>(i)]);
        if (!Check())
            return {std::nullopt, error_};
        return {options_, {}};
    }

private:
    // Applies one answer of getopt_long, which is an option letter, a LongOnly value, ':' or '?'.
    // Cases that only store something break out to the common true; those that can refuse their
    // value return their helper's result. For switches that set the same field the last one wins,
    // as with -r and -R, while -x and --pe-report add to what is there.
    bool Option(int c)
    {
        switch (c) {
        case 'a': options_.allMatches = true; break;
        case 'b': options_.brief = true; break;
        case 'i': options_.answer = LineAnswer::Mime; break;
        case kMime: Mime(); break;
        case kMimeType: SetMimePart(LineAnswer::MimeType); break;
        case kMimeEncoding: SetMimePart(LineAnswer::MimeEncoding); break;
        case kExtension: options_.answer = LineAnswer::Extension; break;
        case kMismatch: options_.mismatch = true; break;
        case '0': options_.nulSeparated = true; break;
        case 'r': options_.subdirectories = true; break;
        case 'R': options_.subdirectories = false; break;
        case kNoFollow: options_.followLinks = false; break;
        case 'p': options_.peResources = true; break;
        case 'P': options_.peResources = false; break;
        case 'z': options_.archives = true; break;
        case kCheckText: options_.checkText = true; break;
        case kUseOptions: options_.useOptions = true; break;
        case kOptionsFile: return OptionsFile(optarg);
        case kPeReport: return PeReport(optarg);
        case 'x': Exclude(optarg); break;
        case 'm': return Database(optarg);
        case 'o': options_.output = optarg; break;
        case 'T': options_.filesFrom = optarg; break;
        case 'l': options_.listDatabase = true; break;
        case kCheckDatabase: options_.checkDatabase = optarg; break;
        case kCompileDatabase: options_.compileDatabase = optarg; break;
        case kCompareDatabase: options_.compareDatabase = optarg; break;
        case 'S': options_.sandbox = false; break;
        case kPrintWalk: options_.printWalk = true; break;
        case kFromWalk: return FromWalk(optarg);
        case 'h': options_.help = true; break;
        case 'V': options_.version = true; break;
        case 'j': return Engines(optarg);
        case 'f': return Format(optarg);
        // For a missing value getopt leaves the option's value in optopt, for a long option as
        // well. A LongOnly value is no printable letter, so OptionName looks up the name to show.
        case ':': return Fail("option " + OptionName(optopt) + " needs a value");
        default: return Fail(Unknown());
        }
        return true;
    }

    // "--mime=GLOB" filters. A bare "--mime" is file's "-i", unless the argument after it is a
    // MIME pattern ("image/*") that names no file: then that is its value.
    void Mime()
    {
        // getopt fills optarg for an optional value only when it is attached with "=", so a value
        // in the next element has to be looked for here.
        const int argc = static_cast<int>(argv_.size() - 1);
        const char* value = optarg;
        if (!value && optind < argc && LooksLikeMimeGlob(argv_[static_cast<size_t>(optind)]) &&
            !Exists(argv_[static_cast<size_t>(optind)]))
            value = argv_[static_cast<size_t>(optind++)];
        if (value)
            options_.mimeFilter = value;
        else
            options_.answer = LineAnswer::Mime;
    }

    // As with file, --mime-type and --mime-encoding together are -i.
    void SetMimePart(LineAnswer part)
    {
        // Asking for one part when the other or the full answer is already set gives the full
        // answer. "--mime-type --mime-encoding" goes from MimeType to Mime, and a part after -i
        // leaves Mime as it is. After --extension the part simply replaces the answer, and the
        // same part twice stays that part.
        const LineAnswer other = part == LineAnswer::MimeType ? LineAnswer::MimeEncoding : LineAnswer::MimeType;
        options_.answer = options_.answer == other || options_.answer == LineAnswer::Mime ? LineAnswer::Mime : part;
    }

    // Joins repeated lists with the separator that a single list uses: "*.exe" and then "*.dll"
    // give "*.exe;*.dll". An empty list is skipped before the separator is added, so it leaves no
    // empty pattern behind.
    void Exclude(const std::string& list)
    {
        if (list.empty())
            return;
        if (!options_.exclusionFilters.empty())
            options_.exclusionFilters += ';';
        options_.exclusionFilters += list;
    }

    // "version,manifest", "all,-icon": each kind on, or off after a "-", from left to right.
    bool PeReport(const std::string& list)
    {
        // Each turn handles one item, from start to the next comma. "all,-icon" first takes
        // characters 0 to 2 and stores all as on, then starts at 4 and stores icon as off. The
        // order of the stored entries matters, because a later one is meant to change an earlier
        // one; a second --pe-report continues the same list.
        for (size_t start = 0;;) {
            const size_t comma = list.find(',', start);
            // Without a further comma the length passed is npos, which makes substr take the rest
            // of the list.
            const std::string item = list.substr(start, comma == std::string::npos ? comma : comma - start);
            const bool off = !item.empty() && item[0] == '-';
            const std::string kind = off ? item.substr(1) : item;
            // Catches an empty list, two commas in a row, a comma at the end and a lone "-".
            if (kind.empty())
                return Fail("empty PE resource kind in --pe-report " + list);
            if (!IsReportKind(kind))
                return Fail("unknown PE resource kind " + kind + " (all, " + ReportKindNames() + ")");
            options_.peReport.push_back({kind, !off});
            if (comma == std::string::npos)
                return true;
            // After a comma at the very end, start equals the list's length. substr allows that
            // and returns an empty item, so the next turn reports it instead of the comma being
            // ignored.
            start = comma + 1;
        }
    }

    // As with the database: an empty name would silently mean "not given".
    bool OptionsFile(const std::string& path)
    {
        if (path.empty())
            return Fail("option --options-file needs a file name, not an empty one");
        options_.optionsFile = path;
        return true;
    }

    // An empty fromWalk is how Check recognises that the option was not given, so an empty name
    // has to be refused here or the run would be judged as one on plain paths.
    bool FromWalk(const std::string& name)
    {
        if (name.empty())
            return Fail("option --from-walk needs a file name, not an empty one");
        options_.fromWalk = name;
        return true;
    }

    // An empty value would otherwise stand for "not given", the default database, and a run
    // meant for another database would answer with the default's without a word.
    bool Database(const std::string& path)
    {
        // The value may be an element of its own, so the option's name is taken through
        // OptionOfValue. The message then says -m or --database, whichever was typed.
        if (path.empty())
            return Fail("option " + OptionOfValue('m') + " needs a database path, not an empty one");
        options_.database = path;
        return true;
    }

    bool Engines(const std::string& text)
    {
        auto n = Count(text);
        if (!n)
            return Fail("bad engine count " + text + " (1 to 1024)");
        options_.engines = *n;
        return true;
    }

    bool Format(const std::string& text)
    {
        auto f = FormatNamed(text);
        if (!f)
            return Fail("unknown format " + text + " (" + kFormatNames + ")");
        options_.format = *f;
        return true;
    }

    // Judges the options as a whole once all are known. The order of the tests decides which
    // message a command line with several faults gets.
    bool Check()
    {
        const CliOptions& o = options_;
        // These modes need no path and are let through before the other rules, so --help is
        // answered even beside options that would conflict. --compare-database is not among them:
        // it works on paths and has to pass the tests below.
        if (o.help || o.version || o.listDatabase || !o.checkDatabase.empty() || !o.compileDatabase.empty())
            return true;
        // This comes before the test for paths, because a run from records has none and would
        // otherwise be told that no path was given.
        if (!o.fromWalk.empty())
            return CheckFromWalk();
        if (o.paths.empty() && o.filesFrom.empty())
            return Fail("no path given (try --help)");
        // Standard input is analysed where it is read; its bytes are no step of a walk.
        if (o.printWalk && std::find(o.paths.begin(), o.paths.end(), "-") != o.paths.end())
            return Fail("--print-walk can not list standard input (-)");
        // Standard input can be read through only once, so reading the list from it would use up
        // the bytes that the path "-" stands for.
        for (const std::string& path : o.paths)
            if (path == "-" && o.filesFrom == "-")
                return Fail("standard input (-) can not be both the list of -T and a path");
        return true;
    }

    // The records stand for the whole walk: paths besides them would have no place among them.
    bool CheckFromWalk()
    {
        const CliOptions& o = options_;
        if (o.printWalk)
            return Fail("--print-walk and --from-walk can not be used together");
        if (!o.paths.empty() || !o.filesFrom.empty())
            return Fail("--from-walk takes no paths and no -T list besides its records");
        if (!o.compareDatabase.empty())
            return Fail("--from-walk can not be used with --compare-database");
        return true;
    }

    // The argument getopt stopped at; for a long option the element itself.
    std::string Current() const
    {
        // optind is the index of the element getopt will look at next, so the one before it was
        // handled last. That does not hold inside a cluster such as "-ab", where optind moves on
        // only at the last letter; Unknown therefore deals with unknown letters before it calls
        // this. The bound leaves out the closing null.
        const size_t at = static_cast<size_t>(optind > 0 ? optind - 1 : 0);
        return at < argv_.size() - 1 && argv_[at] ? argv_[at] : "";
    }

    std::string OptionName(int value) const { return OptionName(value, Current()); }

    // The option whose value optarg is: a value of its own follows its option's element.
    std::string OptionOfValue(int value) const
    {
        // Call this only while optarg is set by the option being handled. The comparison is
        // between pointers, not texts: optarg is the start of an element only when the value
        // stands alone. For "-m db", optind is 3, element 2 is the value, and element 1 gives the
        // name. For "--database=db" or "-mdb" optarg points into the middle of the element, which
        // then names the option itself.
        const size_t at = static_cast<size_t>(optind > 1 ? optind - 1 : 0);
        const bool separate = at >= 1 && at < argv_.size() - 1 && argv_[at] == optarg;
        return separate ? OptionName(value, argv_[at - 1]) : OptionName(value);
    }

    // Gives an option the way the user wrote it, with a shortened long name completed: "--data"
    // with value 'm' becomes "--database". For a short option only its own letter is shown, so
    // "-bm" with value 'm' becomes "-m".
    std::string OptionName(int value, const std::string& element) const
    {
        if (element.rfind("--", 0) == 0) {
            // Without a "=", find returns npos; npos - 2 is still longer than any element, so
            // substr takes the rest. A prefix may fit several options, and the comparison with the
            // value picks the one getopt meant.
            for (const option* o : LongOptionsNamed(element.substr(2, element.find('=') - 2)))
                if (o->val == value)
                    return std::string("--") + o->name;
        }
        return value < 0x100 ? std::string("-") + static_cast<char>(value) : element;
    }

    bool IsShortOption(int value) const
    {
        // The colon stands in kShortOptions as a mark and is no option. The range matters to
        // strchr, which converts its argument to a char: both 0 and 0x100 would become NUL and
        // match the end of the string.
        return value > 0 && value < 0x100 && value != ':' && std::strchr(kShortOptions, value);
    }

    // Finds out why getopt answered '?': an unknown letter, a value attached to an option that
    // takes none, or a long name that fits no option or several.
    std::string Unknown() const
    {
        // getopt leaves optopt at 0 for an unknown or ambiguous long name, and sets it to the
        // option's value when an unwanted value was attached. So "--brief=x" arrives with 'b', a
        // known letter, and "--mime-type=x" with a LongOnly value; both go on to the long names
        // below. An unknown letter ends here.
        if (optopt != 0 && !IsShortOption(optopt) && optopt < 0x100)
            return std::string("unknown option -") + static_cast<char>(optopt);
        const std::string element = Current();
        const size_t equals = element.find('=');
        const std::string name = element.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        const std::vector<const option*> named = LongOptionsNamed(name);
        // The name fits a single option and getopt still refused it, so what is left as the reason
        // is the attached value.
        if (named.size() == 1)
            return std::string("option --") + named.front()->name + " takes no value";
        if (named.empty())
            return "unknown option --" + name;
        // For "--no-s" this gives "--no-subdirectories, --no-sandbox", in the order of the table.
        std::string all;
        for (const option* o : named)
            all += std::string(all.empty() ? "" : ", ") + "--" + o->name;
        return "option --" + name + " is ambiguous (" + all + ")";
    }

    // Returns false so that a helper can store its message and leave in one statement. Run reads
    // error_ only after such a false.
    bool Fail(std::string message)
    {
        error_ = std::move(message);
        return false;
    }

    // Declared before argv_, whose pointers lead into these strings. The vector has its full size
    // before the first pointer is taken, so nothing moves the strings later.
    std::vector<std::string> storage_;
    // Owns nothing: element 0 is a literal, the last is null, and those between belong to
    // storage_. getopt_long may change their order during Run.
    std::vector<char*> argv_;
    CliOptions options_;
    std::string error_;
};

} // namespace

// Expects the arguments without the program's name; a name passed along would be taken as a path.
// It may be called again after a parse, but not from two threads at once, since getopt keeps its
// state in globals.
ParseOutcome ParseCommandLine(const std::vector<std::string>& arguments)
{
    return Parser(arguments).Run();
}

// True for the five formats that the help text describes as the bytes the window's list saves. A
// format added to the enumeration counts as none of them until it is named here.
bool IsListExport(OutputFormat format)
{
    return format == OutputFormat::Text || format == OutputFormat::Csv || format == OutputFormat::Xml ||
           format == OutputFormat::Html || format == OutputFormat::Rtf;
}

// The text repeats by hand what the code above decides, such as the range of -j in Count, the
// names in FormatNamed and the resource kinds, so a change there needs one here. It is a string
// literal, so the caller must not free it.
const char* UsageText()
{
    // Print this as data, not as a printf format: it contains "%b". The doubled backslashes matter
    // too, as a plain \0 in the lines on -0 would put a NUL into the text and cut it short there.
    return "Usage: vemorin-cli [options] PATH...\n"
           "Tells what kind of data files, folder trees and the resources of Windows\n"
           "executables hold, from their content. PATH - is standard input.\n"
           "\n"
           "What to analyse:\n"
           "  -a, --all-matches        every match of an item, not only the best one\n"
           "  -r, --subdirectories     walk the subfolders of a folder (default)\n"
           "  -R, --no-subdirectories  analyse a folder's own files only\n"
           "      --no-follow          walk real folders only: follow no link to a folder\n"
           "                           (by default links are followed inside the walked\n"
           "                           folder); a link is then a row of its own\n"
           "  -p, --pe-resources       also identify the resources of Windows PE images\n"
           "  -P, --no-pe-resources    do not look inside PE images (default)\n"
           "      --pe-report LIST     which kinds of resources the summary rows of -p\n"
           "                           count: a comma-separated list of kinds, each one\n"
           "                           switched on, or off with a - before it, from left\n"
           "                           to right; all is every kind. The kinds (any case)\n"
           "                           are those of the options file's ReportPeResource\n"
           "                           keys: Version, Manifest, Unknown, Icon, Cursor,\n"
           "                           AnimatedIcon, AnimatedIconCursor, Menu, Dialog,\n"
           "                           String, Font, Accelerator, MessageTable, Html,\n"
           "                           Ribbon, Registry, MUI, TypeLib. Default: all but\n"
           "                           Version and Manifest. Images, executables, audio,\n"
           "                           video, Dlg Include, PlugPlay, Vxd and the types of\n"
           "                           other content are always counted\n"
           "      --use-options        start from the report switches of the window's\n"
           "                           options file (read, never written); --pe-report\n"
           "                           then changes them. The other options are the\n"
           "                           command line's own\n"
           "      --options-file FILE  the same with FILE, which must exist, instead of\n"
           "                           the window's file\n"
           "  -z, --archives           also identify every member of an archive or\n"
           "                           compressed file (zip, tar and its compressed forms,\n"
           "                           gzip, bzip2, xz, zstd, lz4, 7z, cpio, ar and .deb,\n"
           "                           rpm, iso9660, cab, rar, warc), archives inside\n"
           "                           them to 8 deep, read in memory; a member's row is\n"
           "                           named ARCHIVE > MEMBER, and answers as the extracted\n"
           "                           member would; links, devices and pipes say what\n"
           "                           they are, each layer of a stream compressed twice is\n"
           "                           a row. One file's archives stop with a message\n"
           "                           after 100000 members or 1 GiB decoded\n"
           "      --check-text         read every text to its end: validity in its\n"
           "                           encoding (or the offset of the first invalid byte),\n"
           "                           NULs, each kind of line ending, byte-order mark and\n"
           "                           longest line, in a row of kind text-check after it;\n"
           "                           a text with NULs is checked too. The file that was\n"
           "                           identified is read, never its name again, to the\n"
           "                           length it had then; one cut meanwhile says so\n"
           "  -x, --exclude LIST       skip files whose name matches one of the\n"
           "                           ';'-separated wildcards, e.g. \"*.exe;*.dll\";\n"
           "                           repeated -x add up\n"
           "  -T, --files-from LIST    also analyse the paths in the file LIST (- for\n"
           "                           standard input), one per line, read as they come\n"
           "  -0, --null               LIST holds NUL-terminated paths (find -print0), and\n"
           "                           records end with NUL (see below)\n"
           "      --print-walk         analyse nothing: print the steps of the walk, what a\n"
           "                           run would identify and the messages of the folders\n"
           "                           it can not read, in order, as records of NUL-\n"
           "                           terminated fields: F, BASE, PATH (identify PATH,\n"
           "                           named below the folder BASE) or M, BASE, PATH,\n"
           "                           TEXT (a message row for PATH)\n"
           "      --from-walk LIST     identify the steps of the records of --print-walk\n"
           "                           in LIST (- for standard input) instead of paths;\n"
           "                           any run of whole records gives the rows it gives\n"
           "                           in the whole run\n"
           "  -m, --database PATH      magic database: a folder of sources or a compiled\n"
           "                           file (default: magic next to the program)\n"
           "  -j, --engines N          identify with N engines at once, 1 to 1024 (default:\n"
           "                           one per processor the process may use, as its\n"
           "                           affinity and its cgroup's CPU quota allow; the\n"
           "                           output is the same as with 1)\n"
           "\n"
           "Which rows:\n"
           "      --mime GLOB          only rows whose MIME type matches GLOB, e.g.\n"
           "                           'image/*' (any case); also --mime=GLOB. A bare\n"
           "                           --mime, or one before an existing file, is -i\n"
           "      --mismatch           only rows whose file name stands for another type\n"
           "                           than the content: no type that the desktop's MIME\n"
           "                           database gives the name is the content's type or\n"
           "                           akin to it, nor is the extension among libmagic's\n"
           "                           for it (texts under any text name fit); the line\n"
           "                           names the expected extensions (??? for none)\n"
           "  With a filter, message rows (a file that can not be read) go to standard\n"
           "  error instead.\n"
           "\n"
           "Default output: one line per row, UTF-8, written as soon as the row and every\n"
           "row before it are done, like file -N: \"PATH: DESCRIPTION\".\n"
           "  -b, --brief              leave out the path\n"
           "  -i, --mime               the MIME type and encoding: \"text/plain; charset=utf-8\"\n"
           "      --mime-type          the MIME type only\n"
           "      --mime-encoding      the MIME encoding only (both together are -i)\n"
           "      --extension          the content's usual extensions, \"???\" for none\n"
           "  A PE resource summary row says \"PE resource: \" before its answer.\n"
           "  Standard input is named /dev/stdin, as file does (its members /dev/stdin >\n"
           "  MEMBER); it is held in memory as a file, so -z, -p and --check-text apply.\n"
           "  In paths and answers every control byte (C0, DEL, C1), every byte that is\n"
           "  not UTF-8 and the backslash are escaped: \\xHH per byte and \\\\, so a line\n"
           "  stays one line; printf '%b' gives the bytes back. The same escapes are used\n"
           "  in tsv fields and in messages on standard error.\n"
           "  With -0 nothing is escaped: the path and the answer each end with a NUL\n"
           "  (\"PATH\\0ANSWER\\0\", with -b \"ANSWER\\0\"), for xargs -0 -n 2 or read -d ''.\n"
           "\n"
           "Other outputs:\n"
           "  -f, --format FORMAT      file (the default above), or one of:\n"
           "      json   one array of objects; jsonl  one object a line, streamed\n"
           "             (with -0 a NUL ends each object). Keys, always present:\n"
           "               path         the path as given or found (- for standard input);\n"
           "                            bytes that are not UTF-8 become U+FFFD, and then\n"
           "               path_base64  holds the path's exact bytes in base64\n"
           "               name         the path below the folder given, or the file name\n"
           "               kind         match, no-match, message, pe-resource or\n"
           "                            text-check\n"
           "               description, mime\n"
           "               extensions   array of the usual extensions, [] for none\n"
           "               encoding     {\"mime\", \"charset\", \"line_endings\"}, as the\n"
           "                            library names them (\"\" when it does not)\n"
           "             for a match row also\n"
           "               rule         the rule that printed the description:\n"
           "                            {\"origin\": \"database\", \"file\", \"line\",\n"
           "                            \"strength\"} (strength null when not known);\n"
           "                            \"origin\": \"compiled\" with \"file\": null for a\n"
           "                            database read compiled, without its sources;\n"
           "                            {\"origin\": \"built-in\"} for libmagic's own tests\n"
           "                            (text, JSON, CSV, and answers from the file's\n"
           "                            status: empty, directory, ...); {\"origin\":\n"
           "                            \"unknown\"} when the database printed it but no\n"
           "                            rule can be named for certain\n"
           "             with -a also\n"
           "               match, matches  the match's number (from 1) and the item's\n"
           "                            number of matches (0 and 0 for a row of no match)\n"
           "             for a pe-resource row also\n"
           "               image        the path of the PE image the resources belong to\n"
           "             for a member of an archive (path and name ARCHIVE > MEMBER) also\n"
           "               archive      the path of the file that holds it\n"
           "             for a row of a file whose name lies about its content also\n"
           "               mismatch     true\n"
           "      tsv    a header line, then one line per row, every line ending with a\n"
           "             newline (NUL with -0); fields escaped as above: path, name, kind,\n"
           "             description, mime, extensions (/-separated), mime_encoding,\n"
           "             charset, line_endings, match, matches (empty without -a)\n"
           "      text, csv, xml, html, rtf: exactly the bytes the window's list saves\n"
           "             to a file of that extension: text (tab-separated), xml and html\n"
           "             are UTF-16LE behind a byte-order mark, csv and rtf are UTF-8;\n"
           "             written row by row (rtf once the analysis is done, as its\n"
           "             head lists every row's colours). On a terminal the cells\n"
           "             are escaped first, as above\n"
           "  -o, --output FILE        write there instead of standard output; checked\n"
           "                           before the analysis, and an old file is replaced\n"
           "                           only by a whole new one\n"
           "  -l, --list-database      list the database's entries (strength, description,\n"
           "                           MIME type, extensions, type, source) instead; the\n"
           "                           default output is then tsv\n"
           "\n"
           "Database tools:\n"
           "      --check-database PATH\n"
           "                           check a database; the reason of a rejection goes to\n"
           "                           standard error\n"
           "      --compile-database FOLDER\n"
           "                           compile a folder of sources to -o FILE (default\n"
           "                           FOLDER.mgc)\n"
           "      --compare-database OTHER\n"
           "                           identify the paths with the database and with OTHER\n"
           "                           and show only the answers that differ (tab-separated\n"
           "                           with a header, or -f json)\n"
           "\n"
           "Confinement:\n"
           "  Before it reads the first byte of what it analyses, the program confines\n"
           "  itself, as far as the kernel allows: a seccomp filter refuses (with EPERM)\n"
           "  every system call but reading, opening files read-only, memory, threads,\n"
           "  signals, clocks and writing to the output, so that no program is started,\n"
           "  no socket made, no process traced and no file opened for writing; Landlock\n"
           "  lets nothing be written, made or removed on the file system but files in\n"
           "  the folder of -o (and below it), executes nothing and connects to no TCP\n"
           "  port. The database tools may write only in the compiled file's folder and\n"
           "  the temporary folder. A confinement less than that is named once on\n"
           "  standard error; --version says which the kernel offers.\n"
           "  -S, --no-sandbox         do not confine the program\n"
           "\n"
           "  -h, --help               show this text\n"
           "  -V, --version            show the version\n"
           "\n"
           "Exit status: 0 when every item was identified, 1 when some item gave only a\n"
           "message (a missing or unreadable file, a fault), the database could not be\n"
           "loaded or the output could not be written, 2 for a usage error. The database\n"
           "tools exit with 1 when the check or the compilation failed, or when some\n"
           "answer differs. Errors name the path or value and the reason on\n"
           "standard error, where a progress line shows too when that is a terminal and\n"
           "standard output is not.\n";
}
