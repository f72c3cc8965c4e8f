#pragma once
// The rows as JSON: an array with one object per row, the six column texts, the row kind and,
// for a match, the rule that printed its description ("why this answer").

#include "results/ResultList.h"

#include <string>

std::string ExportJson(const CResultList& list);
