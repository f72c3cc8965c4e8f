#pragma once
// "Open With Text Editor" and "Open With Hexadecimal Editor": the editor named in the options
// is started with the file as its one argument. Failures are shown as error boxes through the
// prompt (support/Prompt.h); an editor that cannot be started is named, and the user is
// offered the Options dialog to choose another.

#include "support/Prompt.h"

#include <string>

class AppOptions;

enum class EditorRole { Text, Hexadecimal };

enum class EditorLaunch {
    NotStarted, // nothing to open, or the box said why and the user declined the Options
    Started,
    ChooseInOptions, // the editor could not be started and the user asked for the Options
};

// The editor setting made a program path: $VAR and ${VAR} expanded (at most 511 characters),
// then a relative result taken against the executable folder (or `baseDirectory` when given).
std::string ResolveEditorPath(const std::string& setting, const std::string& baseDirectory = std::string());

// Starts the editor of `setting` on `path`, directly and without waiting for it. Nothing in
// the path is interpreted: not "$", quotes, spaces nor "$(...)"; a path that starts with "-"
// is passed as "./-..." so that the editor cannot take it for an option. 0 for an empty path
// (no box), and 0 with the box "Application <program> not found" when the program cannot be
// started; 1 once it runs.
int LaunchEditor(const std::string& setting, const std::string& path, PromptOwner owner = nullptr);

// The question asked when the editor cannot be started: "Application <program> not found", for
// the hexadecimal editor the advice to install one when none is on the machine, and whether to
// choose another editor in the Options.
std::string EditorNotFoundQuestion(const std::string& program, EditorRole role);

// The configured editor on path; when it cannot be started, the question above (a Yes/No
// error box) decides between NotStarted and ChooseInOptions.
EditorLaunch OpenWithTextEditor(const AppOptions& options, const std::string& path, PromptOwner owner = nullptr);
EditorLaunch OpenWithHexEditor(const AppOptions& options, const std::string& path, PromptOwner owner = nullptr);
