#pragma once
// The command line of vemorin-cli.

#include <optional>
#include <string>
#include <vector>

enum class OutputFormat { Text, Csv, Xml, Html, Rtf, Json };

struct CliOptions {
    std::vector<std::string> paths;
    bool allMatches = false;
    bool subdirectories = true;
    bool peResources = false;
    std::string exclusionFilters; // ";"-separated wildcards; empty: none
    std::string database;         // empty: the default next to the program
    size_t engines = 0;           // 0: one per processor
    OutputFormat format = OutputFormat::Text;
    std::string output; // empty: standard output
    std::string filesFrom; // a file listing one path per line, analysed after the paths given
    bool listDatabase = false;
    std::string checkDatabase;   // --check-database: the database to check
    std::string compileDatabase; // --compile-database: the folder to compile (to -o, else <folder>.mgc)
    std::string compareDatabase; // --compare-database: the other database to identify the paths with
    bool help = false;
    bool version = false;
};

struct ParseOutcome {
    std::optional<CliOptions> options;
    std::string error; // one line naming the bad argument, when options is empty
};

ParseOutcome ParseCommandLine(const std::vector<std::string>& arguments);
const char* UsageText();
