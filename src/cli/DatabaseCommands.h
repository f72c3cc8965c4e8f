#pragma once
// The database tools of vemorin-cli: checking a database, compiling a folder of sources (the
// same procedure as the desktop program's Compile Database), and comparing the answers of two
// databases on a set of files, so that an edited rule can be tried on samples before use.

#include "cli/CliOptions.h"
#include "results/ExportSink.h"
#include "results/ResultList.h"

#include <functional>
#include <string>
#include <vector>

// 0 when the library accepts the database; 1 with its reason on standard error. confine is
// called once the library is loaded, before the database is read.
int CheckDatabaseCommand(const std::string& path, const std::function<void()>& confine);
// 0 when the compiled database is at output (empty: "<folder>.mgc"); 1 with the reason.
// confine is called with the files the compile writes (the one beside the folder, and output)
// once the library is loaded, before the sources are read.
int CompileDatabaseCommand(const std::string& folder, const std::string& output,
                           const std::function<void(const std::vector<std::string>&)>& confine);

// Writes the rows whose answer (description, type, extension) differs between the two lists
// of the same paths, the current answer beside the other one: tab-separated text with a
// header line, or JSON, as the bytes are (file names are not re-encoded), then closes the sink.
// 0 when nothing differs, 1 when something does, 2 when writing failed (sink.Error() says why).
int WriteChangedAnswers(const CResultList& current, const CResultList& other, OutputFormat format,
                        CFileExportSink& sink);
