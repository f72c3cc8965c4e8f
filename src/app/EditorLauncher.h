#pragma once
// "Open With Text Editor" and "Open With Hexadecimal Editor": the editor named in the options
// is started with the file as its one argument. Failures are shown as error boxes through the
// prompt (support/Prompt.h); an editor that cannot be started is named, and the user is
// offered the Options dialog to choose another.

#include "support/Prompt.h"

#include <functional>
#include <string>

class AppOptions;

enum class EditorRole { Text, Hexadecimal };

enum class EditorLaunch {
    NotStarted, // nothing to open, or the box said why and the user declined the Options
    Started,
    ChooseInOptions, // the editor could not be started and the user asked for the Options
};

// Heard on another thread when a started editor ended with a failure: what was started and
// its exit status (-1 when it did not exit normally). An editor that quits at once (a terminal
// program without a terminal, a file it refuses) shows nothing; this is how the user learns of it.
using EditorFailureHandler = std::function<void(const std::string& program, int status)>;

// The editor setting made a program path: $VAR and ${VAR} expanded (at most 511 characters);
// a bare name (no "/") is looked up on the search path (and stays as it is when not found),
// any other relative result is taken against the executable folder (or `baseDirectory` when
// given).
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

// The configured editor on path (the machine's default in place of a missing built-in one,
// see EditorDefaults.h); when it cannot be started, the question above (a Yes/No error box)
// decides between NotStarted and ChooseInOptions. onFailure hears of an editor that was
// started and then ended with a failure.
EditorLaunch OpenWithTextEditor(const AppOptions& options, const std::string& path, PromptOwner owner = nullptr,
                                EditorFailureHandler onFailure = {});
EditorLaunch OpenWithHexEditor(const AppOptions& options, const std::string& path, PromptOwner owner = nullptr,
                               EditorFailureHandler onFailure = {});

// What the user is told of an editor that ended with a failure.
std::string EditorFailedText(const std::string& program, int status);
