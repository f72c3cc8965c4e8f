#pragma once
// The crash guard: runs a routine so that a processor fault inside it (a bad memory access, a
// stack overflow, a division by zero, an illegal instruction) ends the routine and comes back as
// a fault record instead of ending the process. Guards nest and are per thread; a fault outside
// every guard gets the system's default action, so the process still dumps core.
//
// The fault is described with Windows-style exception codes (0xC0000005 for an access violation
// and so on), because the crash report and its messages name faults by those codes.

#include <cstdint>
#include <string>

namespace platform {

// Exception codes that the guard produces.
inline constexpr uint32_t kCodeAccessViolation = 0xC0000005;
inline constexpr uint32_t kCodeInPageError = 0xC0000006;
inline constexpr uint32_t kCodeDatatypeMisalignment = 0x80000002;
inline constexpr uint32_t kCodeIllegalInstruction = 0xC000001D;
inline constexpr uint32_t kCodePrivilegedInstruction = 0xC0000096;
inline constexpr uint32_t kCodeIntDivideByZero = 0xC0000094;
inline constexpr uint32_t kCodeIntOverflow = 0xC0000095;
inline constexpr uint32_t kCodeFltDivideByZero = 0xC000008E;
inline constexpr uint32_t kCodeFltOverflow = 0xC0000091;
inline constexpr uint32_t kCodeFltUnderflow = 0xC0000093;
inline constexpr uint32_t kCodeFltInexactResult = 0xC000008F;
inline constexpr uint32_t kCodeFltInvalidOperation = 0xC0000090;
inline constexpr uint32_t kCodeArrayBoundsExceeded = 0xC000008C;
inline constexpr uint32_t kCodeStackOverflow = 0xC00000FD;

inline constexpr int kFaultRegisterCount = 23;
inline constexpr int kFaultBacktraceDepth = 64;

// What the processor reported. Plain data only: the signal handler fills it.
struct FaultRecord {
    uint32_t code;
    // For an access violation, parameters[0] is 0 for a read, 1 for a write and 8 for an
    // instruction fetch, and parameters[1] the data address; other codes carry none.
    uint32_t parameterCount;
    uint64_t parameters[2];
    uint64_t instructionAddress;
    uint64_t stackPointer;
    int signal;
    int signalCode;
    uint64_t signalAddress;
    int threadId;
    uint64_t registers[kFaultRegisterCount];
    void* backtrace[kFaultBacktraceDepth];
    int backtraceDepth;
};

// Runs routine(context) under a guard. Returns false when a fault ended it early; *fault then
// points to the thread's record of that fault, which stays valid until the thread's next fault.
// C++ exceptions pass through unchanged. Objects of the routine's frames that the fault skipped
// are not destroyed: after a fault, memory or locks they held are lost.
bool RunGuarded(void (*routine)(void*), void* context, const FaultRecord** fault);

// The record of the calling thread's last caught fault, or null when there was none.
const FaultRecord* LastFault();

// Installs the process-wide handlers; RunGuarded does this itself on first use.
void InstallFaultHandlers();

// The record in words for a crash report: signal, addresses, registers and a symbolised backtrace.
std::string DescribeFault(const FaultRecord& fault);

// The process's memory map (/proc/self/maps), so that the backtrace's addresses can be placed.
std::string ReadProcessMap();

} // namespace platform
