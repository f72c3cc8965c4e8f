#pragma once
// Confinement of a process that is about to read bytes nobody vouches for: once the libraries,
// the database and the output are open, code that takes over the process through a parser bug
// should find nothing left to do but read. Two mechanisms of the kernel, each used when present:
// - a system-call filter (seccomp) that lets through reading, opening files read-only, memory,
//   threads, signals, clocks and writes to descriptors already open, and refuses the rest with
//   EPERM: no program started, no socket made or connected, no process traced, no file opened
//   for writing, made, renamed or removed (unless the policy allows it), no terminal input faked;
// - file-system rules (Landlock) under which nothing can be written, made or removed anywhere
//   but in the folders and files the policy names, nor any program executed, nor (where the
//   kernel has those rules) a TCP port bound or connected, nor a signal sent out of the process.
// Refused calls fail with an error instead of ending the process, so that what a library
// attempted becomes a failure of that item and the run goes on. Confinement lasts for the rest
// of the process and passes to every thread it starts later; it cannot be lifted.

#include <string>
#include <vector>

namespace platform {

struct SandboxPolicy {
    // Folders in which regular files may be made, renamed and removed: the folder of the
    // output's temporary file, which is renamed there at the end.
    std::vector<std::string> fileFolders;
    // Folders in which anything may be written, made and removed (what a compile of the
    // database writes, and the temporary folder it compiles in).
    std::vector<std::string> writableFolders;
    // Files (a device such as /dev/null) that may be opened for writing.
    std::vector<std::string> writableFiles;
    // Whether files may be opened for writing and folders made at all; Landlock then limits
    // where. Off: only for reading.
    bool openForWrite = false;
    // Whether files may be renamed and removed (the output's temporary file).
    bool renameAndRemove = false;
};

struct SandboxState {
    bool seccomp = false; // the system-call filter is in force (or, probed: could be)
    bool landlock = false; // the file-system rules are in force (or could be)
    int landlockAbi = 0; // the kernel's Landlock version, 0 without Landlock
    std::string seccompProblem; // why the filter is not in force
    std::string landlockProblem; // why the rules are not in force
    bool Full() const { return seccomp && landlock; }
};

// What the kernel offers, without confining anything.
SandboxState ProbeSandbox();

// Confines the process as the policy says, as far as the kernel allows. The file-system rules
// bind only the calling thread and the threads it starts afterwards, so this is called while the
// process has no other thread.
SandboxState EnterSandbox(const SandboxPolicy& policy);

// "seccomp filter and Landlock (ABI 6)", "seccomp filter only (Landlock: ...)", ...
std::string DescribeSandbox(const SandboxState& state);

} // namespace platform
