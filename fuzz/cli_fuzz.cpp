// libFuzzer target over vemorin-cli's command-line parser: any arguments (NUL-separated in the
// input) give either options or a message that stays one line on the terminal, the same answer when parsed
// again (getopt keeps state between calls), and every path as given, byte for byte.

#include "cli/CliOptions.h"
#include "support/TerminalText.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

bool Same(const ParseOutcome& a, const ParseOutcome& b)
{
    if (a.options.has_value() != b.options.has_value() || a.error != b.error)
        return false;
    if (!a.options)
        return true;
    const CliOptions& x = *a.options;
    const CliOptions& y = *b.options;
    return x.paths == y.paths && x.allMatches == y.allMatches && x.subdirectories == y.subdirectories &&
           x.peResources == y.peResources && x.followLinks == y.followLinks &&
           x.exclusionFilters == y.exclusionFilters && x.database == y.database && x.engines == y.engines &&
           x.format == y.format && x.answer == y.answer && x.brief == y.brief && x.nulSeparated == y.nulSeparated &&
           x.mimeFilter == y.mimeFilter && x.mismatch == y.mismatch && x.output == y.output &&
           x.filesFrom == y.filesFrom && x.listDatabase == y.listDatabase && x.help == y.help &&
           x.version == y.version && x.peReport == y.peReport && x.useOptions == y.useOptions &&
           x.optionsFile == y.optionsFile;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> arguments;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (!rest.empty() && arguments.size() < 64) {
        const size_t end = rest.find('\0');
        arguments.emplace_back(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    const ParseOutcome first = ParseCommandLine(arguments);
    Check(Same(first, ParseCommandLine(arguments)));
    if (!first.options) {
        const std::string shown = MessageLine(first.error);
        Check(!shown.empty() && shown.find_first_of("\n\r\x1b") == std::string::npos);
        return 0;
    }
    for (const std::string& path : first.options->paths)
        Check(path == "-" || std::find(arguments.begin(), arguments.end(), path) != arguments.end());
    return 0;
}
