#pragma once
// The walk of a run handed from one vemorin-cli to others: --print-walk writes the steps that a
// run over the paths and the list of -T takes (cli/WalkRecords.h) without identifying anything,
// and --from-walk plays such steps back as a run of its own, so that the files of one walk can
// be identified by several processes, on several machines, with the rows one run gives.

#include "cli/CliOptions.h"
#include "cli/CliOutput.h"
#include "cli/ConsoleEvents.h"
#include "cli/PathListReader.h"
#include "cli/RowStream.h"
#include "cli/WalkRecords.h"
#include "engine/AnalysisHost.h"
#include "engine/AnalysisOptions.h"

// The records of the walk on the output: 0, 1 when a folder could not be read or the output
// could not be written, 2 when the list (may be null) could not be read.
int PrintWalk(const CliOptions& cli, const AnalysisOptions& options, CPathListReader* list, CCliOutput& output);

// The job of the records, its rows going to rows; false when they could not be read to their
// end (the reason is told on the console).
bool PlayWalk(CAnalysisHost& host, CWalkRecordReader& records, const CRowStream& rows, CConsoleEvents& console);
