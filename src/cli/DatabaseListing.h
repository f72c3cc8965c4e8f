#pragma once
// The database listing (-l) in the streamed formats: tab-separated values with a header (also
// for the default format, since a listing is a table) or JSON objects. The list's exports
// write it as the window saves it.

#include "cli/CliOptions.h"
#include "results/ResultList.h"

#include <string>

// The list holds one row per entry: strength, description, MIME type, extensions, type and
// source, as the engine lists them.
std::string FormatDatabaseListing(const CResultList& list, const CliOptions& options);
