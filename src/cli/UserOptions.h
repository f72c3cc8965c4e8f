#pragma once
// The user's options as the command line starts from them, before its own switches: the
// program's defaults; with --use-options or --options-file the PE resource report switches of
// an options file, which is read and never written; then every --pe-report in its order.

#include "cli/CliOptions.h"
#include "settings/AppOptions.h"

#include <optional>
#include <string>

struct UserOptions {
    std::optional<AppOptions> options;
    std::string problem; // one line naming the options file and why it was not read, when options is empty
};

UserOptions UserOptionsOf(const CliOptions& cli);

// The options file of the desktop program beside this one, found as that program finds it;
// empty when there is none.
std::string WindowOptionsFile();
