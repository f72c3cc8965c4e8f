#pragma once
// The rows as JSON: an array with one object per row, the six column texts and the row kind.

#include "results/ResultList.h"

#include <string>

std::string ExportJson(const CResultList& list);
