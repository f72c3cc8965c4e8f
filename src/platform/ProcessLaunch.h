#pragma once
// Starting other programs directly, never through a shell: every argument reaches the program
// as one string, so no character of a file name can become an option, a variable or a command.

#include <functional>
#include <string>
#include <vector>

namespace platform {

// Starts the program at `program` (a path; the search path is not used) with `arguments`
// after its name, and does not wait for it. The program inherits no descriptor beyond the
// standard three, default signal dispositions and an empty signal mask, the caller's
// environment and current directory. A thread of ours reaps it when it ends, so that programs
// started over a long session leave no zombies behind. True when the program was started;
// otherwise false with errno (ENOENT, EACCES, ENOEXEC...).
bool StartProcess(const std::string& program, const std::vector<std::string>& arguments);

// Called once when a program started by StartHelper has ended, on the thread that reaped it:
// its exit status, or -1 when it did not exit normally.
using ProcessExitHandler = std::function<void(int status)>;

// Starts `program`, looked up on the search path, with no input and its output discarded, and
// returns at once: the helper programs that hand a document to its handler or call the file
// manager may wait for the program they start, for as long as that runs. onExit (which may be
// empty) hears the exit status once it ends. False with errno when the program could not be
// started; onExit is not called then.
bool StartHelper(const std::string& program, const std::vector<std::string>& arguments, ProcessExitHandler onExit);

} // namespace platform
