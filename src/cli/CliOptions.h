#pragma once
// The command line of vemorin-cli, read with getopt_long: bundled short options, long options
// by any unambiguous prefix, "--" before paths that start with "-", and "-" for standard input.

#include <optional>
#include <string>
#include <vector>

// FileStyle is the default: "PATH: ANSWER" lines as file(1) writes them. Text to Rtf are the
// list's exports, byte for byte; Json, Jsonl and Tsv are made for scripts.
enum class OutputFormat { FileStyle, Text, Csv, Xml, Html, Rtf, Json, Jsonl, Tsv };

// What a line of the default output says of a match, as file's options choose it.
enum class LineAnswer { Description, MimeType, MimeEncoding, Mime, Extension };

// One item of --pe-report: a PE resource report switch, named by its kind as the options file
// names it ("Version" of ReportPeResourceVersion, any case) or "all" for every one, on or off.
struct ReportSwitchChange {
    std::string kind;
    bool on = true;
    bool operator==(const ReportSwitchChange&) const = default;
};

struct CliOptions {
    std::vector<std::string> paths; // "-" is standard input
    bool allMatches = false;
    bool subdirectories = true;
    bool peResources = false;
    bool archives = false; // -z: the members of archives and compressed files too
    bool checkText = false; // --check-text: texts read to their end
    std::vector<ReportSwitchChange> peReport; // every --pe-report item, in the order given
    bool useOptions = false; // --use-options: the report switches of the window's options file
    std::string optionsFile; // --options-file: those of this file instead
    bool followLinks = true;
    std::string exclusionFilters; // ";"-separated wildcards of every -x; empty: none
    std::string database; // empty: the default next to the program
    size_t engines = 0; // 0: one per processor
    OutputFormat format = OutputFormat::FileStyle;
    LineAnswer answer = LineAnswer::Description;
    bool brief = false;
    bool nulSeparated = false;
    std::string mimeFilter; // a glob on the MIME type; empty: every row
    bool mismatch = false;
    std::string output; // empty: standard output
    std::string filesFrom; // a list of paths, analysed after the paths given; "-": standard input
    bool listDatabase = false;
    std::string checkDatabase; // --check-database: the database to check
    std::string compileDatabase; // --compile-database: the folder to compile (to -o, else <folder>.mgc)
    std::string compareDatabase; // --compare-database: the other database to identify the paths with
    bool sandbox = true; // -S, --no-sandbox: off
    bool printWalk = false; // --print-walk: the walk's steps as records, nothing identified
    std::string fromWalk; // --from-walk: records of --print-walk to identify instead of paths
    bool help = false;
    bool version = false;
};

struct ParseOutcome {
    std::optional<CliOptions> options;
    std::string error; // one line naming the bad argument and why, when options is empty
};

ParseOutcome ParseCommandLine(const std::vector<std::string>& arguments);
const char* UsageText();
// Whether the format is one of the list's exports, which are written from the whole list.
bool IsListExport(OutputFormat format);
