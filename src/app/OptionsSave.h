#pragma once
// The save of the options at the end of a run, which the user is told of when it fails: closing
// the window would otherwise lose every change made in it without a word.

#include "support/Prompt.h"

#include <string>

class AppOptions;

// The error box's text: "The options could not be saved to <path>:\r\n<reason>."
std::string OptionsSaveFailureText(const std::string& filePath, int error);

// Saves options to filePath; when that fails, an error box over owner names the file and the
// reason, and the result is 0. An empty path (a user without a home folder, see
// GetOptionsFilePath) saves nothing and tells nothing: the options then live in memory only.
int SaveOptions(const AppOptions& options, const std::string& filePath, PromptOwner owner);
