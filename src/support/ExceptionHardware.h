#pragma once
// Processor faults as a C++ exception. Code that runs the magic library or parses untrusted files
// runs it through CallGuarded: a fault inside becomes a thrown CExceptionHardware, which the
// guarding operation catches and hands to Report (the crash question, report file and bug mail)
// before it fails the operation and the program goes on.

#include "platform/FaultGuard.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

// The question asked before a crash report is written, with its title.
inline constexpr const char* kCrashQuestionTitle = "Exception";
inline constexpr const char* kCrashQuestionText =
    "An exception has occurred.\r\nDo you want to save a crash dump file to report error to author ?";

class CExceptionHardware {
public:
    CExceptionHardware(uint32_t faultCode, const platform::FaultRecord* faultPointers);

    // Fills message from code and pointers: "<name> at address 0x<address>.".
    void BuildMessage();
    // Asks whether to save a crash report, writes it, then offers the bug-report mail. The
    // question is asked once for the run (support/CrashQuestion.h): a fault after it, or while
    // it is open, reports nothing more.
    void Report() const;

    std::string message; // at most 259 characters
    uint32_t code;
    // The fault's record; valid until the thread's next fault, so use it only in the handler.
    const platform::FaultRecord* pointers;
};

// Throws the CExceptionHardware for a fault. Never returns.
[[noreturn]] void TranslateStructuredException(uint32_t code, const platform::FaultRecord* pointers);

// 1 until the crash question is asked; its answer, Yes or No, covers the rest of the run.
extern std::atomic<int> crashPromptEnabled;

// Asks for a file name (proposing DefaultCrashDumpName) and writes the crash report; 1 when written.
int WriteCrashDump(const platform::FaultRecord* pointers);
// Writes the crash report of this process to fileName, replacing any file or link there (never
// writing through it); 1 on success.
// The report is text: message, code, signal, addresses, registers, backtrace, memory map and
// program version. pointers may be null for a report without a fault.
int WriteMiniDumpFile(int processId, const std::string& fileName, const platform::FaultRecord* pointers, int threadId);
// The executable's path with its extension replaced by "dmp" ("vemorin" gives "vemorin.dmp"), in
// the user's state folder ($XDG_STATE_HOME/vemorin/) unless the executable's folder and that file
// are the user's alone (platform/UserFolders.h).
std::string DefaultCrashDumpName();
std::string DefaultCrashDumpName(const std::string& executablePath);
// The "mailto:" address of the bug report for a fault at instructionAddress.
std::string BugReportMailAddress(const std::string& programName, const std::string& version,
                                 uint64_t instructionAddress);

namespace guard_detail {
void RunOrThrow(void (*routine)(void*), void* context);

template <class Call>
void Invoke(void* context)
{
    (*static_cast<Call*>(context))();
}
} // namespace guard_detail

// Calls function() under the crash guard and returns its result; a processor fault inside it is
// thrown as CExceptionHardware. Guards nest. The fault itself unwinds nothing: control jumps to
// the innermost guard, and only from there does the exception run destructors. So a scope whose
// clean-up must happen (a held lock, a busy state) runs its faultable work in a guard of its own.
template <class Function>
std::invoke_result_t<Function&> CallGuarded(Function&& function)
{
    using Result = std::invoke_result_t<Function&>;
    if constexpr (std::is_void_v<Result>) {
        auto call = [&function] { function(); };
        guard_detail::RunOrThrow(&guard_detail::Invoke<decltype(call)>, &call);
    } else {
        std::optional<Result> result;
        auto call = [&function, &result] { result.emplace(function()); };
        guard_detail::RunOrThrow(&guard_detail::Invoke<decltype(call)>, &call);
        return std::move(*result);
    }
}
