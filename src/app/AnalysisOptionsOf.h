#pragma once
// The analysis options of a job, taken from the user's options: what the main window and the
// command line hand to their analysis host before each job.

#include "engine/AnalysisOptions.h"

class AppOptions;

AnalysisOptions AnalysisOptionsOf(const AppOptions& options);
