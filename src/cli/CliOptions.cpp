#include "cli/CliOptions.h"

#include <cstdlib>
#include <map>

namespace {

std::optional<OutputFormat> FormatNamed(const std::string& name)
{
    static const std::map<std::string, OutputFormat> formats{
        {"text", OutputFormat::Text}, {"csv", OutputFormat::Csv}, {"xml", OutputFormat::Xml},
        {"html", OutputFormat::Html}, {"rtf", OutputFormat::Rtf}, {"json", OutputFormat::Json}};
    auto it = formats.find(name);
    return it == formats.end() ? std::nullopt : std::optional(it->second);
}

std::optional<size_t> Count(const std::string& text)
{
    char* end = nullptr;
    const unsigned long n = std::strtoul(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || n < 1 || n > 1024)
        return std::nullopt;
    return static_cast<size_t>(n);
}

class Parser {
public:
    explicit Parser(const std::vector<std::string>& args) : args_(args) {}

    ParseOutcome Run()
    {
        for (i_ = 0; i_ < args_.size(); ++i_) {
            const std::string& a = args_[i_];
            if (onlyPaths_ || a.empty() || a[0] != '-' || a == "-")
                options_.paths.push_back(a);
            else if (a == "--")
                onlyPaths_ = true;
            else if (!Option(Split(a)))
                return {std::nullopt, error_};
        }
        const bool databaseTool = !options_.checkDatabase.empty() || !options_.compileDatabase.empty();
        if (options_.paths.empty() && options_.filesFrom.empty() && !options_.listDatabase && !databaseTool &&
            !options_.help && !options_.version)
            return {std::nullopt, "no path given (try --help)"};
        return {options_, {}};
    }

private:
    bool Option(const std::string& a)
    {
        if (a == "-a" || a == "--all-matches") options_.allMatches = true;
        else if (a == "-r" || a == "--subdirectories") options_.subdirectories = true;
        else if (a == "-R" || a == "--no-subdirectories") options_.subdirectories = false;
        else if (a == "-p" || a == "--pe-resources") options_.peResources = true;
        else if (a == "-P" || a == "--no-pe-resources") options_.peResources = false;
        else if (a == "-l" || a == "--list-database") options_.listDatabase = true;
        else if (a == "-h" || a == "--help") options_.help = true;
        else if (a == "-V" || a == "--version") options_.version = true;
        else if (a == "-x" || a == "--exclude") return Value(a, options_.exclusionFilters);
        else if (a == "-m" || a == "--database") return Value(a, options_.database);
        else if (a == "--check-database") return Value(a, options_.checkDatabase);
        else if (a == "--compile-database") return Value(a, options_.compileDatabase);
        else if (a == "--compare-database") return Value(a, options_.compareDatabase);
        else if (a == "-o" || a == "--output") return Value(a, options_.output);
        else if (a == "-T" || a == "--files-from") return Value(a, options_.filesFrom);
        else if (a == "-j" || a == "--engines") return Engines(a);
        else if (a == "-f" || a == "--format") return Format(a);
        else return Fail("unknown option " + a);
        if (glued_)
            return Fail("option " + a + " takes no value");
        return true;
    }

    // "--format=csv" and "-fcsv" carry their value; it is handed to Value as if it followed.
    std::string Split(const std::string& a)
    {
        glued_.reset();
        const size_t equals = a.find('=');
        if (a.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            glued_ = a.substr(equals + 1);
            return a.substr(0, equals);
        }
        if (a.size() > 2 && a[1] != '-' && std::string("xmojfT").find(a[1]) != std::string::npos) {
            glued_ = a.substr(2);
            return a.substr(0, 2);
        }
        return a;
    }

    bool Value(const std::string& option, std::string& into)
    {
        if (glued_) {
            into = *glued_;
            return true;
        }
        if (i_ + 1 >= args_.size())
            return Fail("option " + option + " needs a value");
        into = args_[++i_];
        return true;
    }

    bool Engines(const std::string& option)
    {
        std::string text;
        if (!Value(option, text))
            return false;
        auto n = Count(text);
        if (!n)
            return Fail("bad engine count " + text + " (1 to 1024)");
        options_.engines = *n;
        return true;
    }

    bool Format(const std::string& option)
    {
        std::string text;
        if (!Value(option, text))
            return false;
        auto f = FormatNamed(text);
        if (!f)
            return Fail("unknown format " + text + " (text, csv, xml, html, rtf or json)");
        options_.format = *f;
        return true;
    }

    bool Fail(std::string message)
    {
        error_ = std::move(message);
        return false;
    }

    const std::vector<std::string>& args_;
    size_t i_ = 0;
    bool onlyPaths_ = false;
    std::optional<std::string> glued_;
    CliOptions options_;
    std::string error_;
};

} // namespace

ParseOutcome ParseCommandLine(const std::vector<std::string>& arguments)
{
    return Parser(arguments).Run();
}

const char* UsageText()
{
    return "Usage: vemorin-cli [options] PATH...\n"
           "Identifies files, folder trees and the resources of Windows executables by content.\n"
           "\n"
           "  -a, --all-matches        list every match of an item, not only the best one\n"
           "  -r, --subdirectories     walk the subdirectories of a folder (default)\n"
           "  -R, --no-subdirectories  analyse a folder's own files only\n"
           "  -p, --pe-resources       also identify the resources of Windows PE images\n"
           "  -P, --no-pe-resources    do not look inside PE images (default)\n"
           "  -x, --exclude LIST       skip files whose name matches one of the ';'-separated\n"
           "                           wildcards, e.g. \"*.exe;*.dll\"\n"
           "  -m, --database PATH      magic database: a folder of sources or a compiled file\n"
           "                           (default: magic, next to the program)\n"
           "  -j, --engines N          identify with N engines at once (default: one per core)\n"
           "  -f, --format FORMAT      text (default), csv, xml, html, rtf or json\n"
           "  -o, --output FILE        write there instead of standard output\n"
           "  -T, --files-from LIST    also analyse the paths listed in LIST, one per line\n"
           "  -l, --list-database      list the entries of the database instead\n"
           "      --check-database PATH\n"
           "                           check a database; the reason of a rejection goes to\n"
           "                           standard error\n"
           "      --compile-database FOLDER\n"
           "                           compile a folder of sources to -o FILE (default\n"
           "                           FOLDER.mgc)\n"
           "      --compare-database OTHER\n"
           "                           identify the paths with the database and with OTHER\n"
           "                           and show only the answers that differ\n"
           "  -h, --help               show this text\n"
           "  -V, --version            show the version\n"
           "\n"
           "Exit status: 0 when every item was identified, 1 when some item gave only a\n"
           "message, 2 for a usage error. The database tools exit with 1 when the check or\n"
           "the compilation failed, or when some answer differs.\n";
}
