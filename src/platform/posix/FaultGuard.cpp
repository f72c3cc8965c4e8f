/*
 * Turns a hardware fault inside a guarded routine into a false return instead of the end of the
 * process. RunGuarded prepares the thread, puts a jump buffer on a per-thread chain of frames and
 * calls the routine; the signal handler fills the thread's fault record, takes the top frame off
 * the chain and jumps back to it. A fault outside every guard, or a signal sent by a process, goes
 * to the action installed before. The record is thread-local, so the next guarded fault on the
 * same thread overwrites it.
 */
#include "platform/FaultGuard.h"

#include <execinfo.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>

namespace platform {

namespace {

// Lives on the stack of its RunGuarded call and links to the guard around it, so that guards nest
// and a fault reaches the innermost one.
struct GuardFrame {
    sigjmp_buf jump;
    GuardFrame* previous;
};

// Only plain thread-locals are touched by the handler: they need no lazy initialisation, which
// would not be safe inside a signal handler.
thread_local GuardFrame* tlsTop = nullptr;
thread_local FaultRecord tlsFault;
thread_local bool tlsHasFault = false;
thread_local bool tlsPrepared = false;
// Zero means that the limit is unknown; NearStackLimit then reports no overflow.
thread_local uintptr_t tlsStackLow = 0;

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
// Entry i holds the action that kSignals[i] had before ours; PassOn puts it back.
struct sigaction previousActions[std::size(kSignals)];
std::once_flag handlersInstalled;

// A stack overflow leaves no room on the thread's own stack for the handler, so every guarded
// thread gets a signal stack of its own, with an inaccessible page below it.
class CAltStack {
public:
    CAltStack(const CAltStack&) = delete;
    CAltStack& operator=(const CAltStack&) = delete;
    CAltStack() = default;
    ~CAltStack() { Release(); }

    void Ensure()
    {
        stack_t current{};
        if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
            return; // the thread has one already (a sanitizer gives every thread one)
        size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        size_t wanted = std::max<size_t>(64 * 1024, 4 * static_cast<size_t>(sysconf(_SC_SIGSTKSZ)));
        // Rounds up to whole pages and adds one for the guard: with 4096-byte pages and wanted =
        // 65536, size_ becomes 69632.
        size_ = (wanted + page - 1) / page * page + page;
        void* memory = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (memory == MAP_FAILED)
            return;
        // The stack grows downwards, so a handler that runs out of room faults on this page
        // instead of writing over whatever is mapped below.
        mprotect(memory, page, PROT_NONE);
        stack_t stack{};
        stack.ss_sp = static_cast<char*>(memory) + page;
        stack.ss_size = size_ - page;
        if (sigaltstack(&stack, nullptr) != 0) {
            munmap(memory, size_);
            return;
        }
        // Set only once the kernel has taken the stack, so Release has nothing to undo after a
        // failed attempt.
        memory_ = memory;
        page_ = page;
    }

private:
    void Release()
    {
        if (!memory_)
            return;
        stack_t current{};
        // The kernel must let go of the stack before it is unmapped. A different stack that was
        // set in the meantime is left in place.
        if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == static_cast<char*>(memory_) + page_) {
            stack_t off{};
            off.ss_flags = SS_DISABLE;
            sigaltstack(&off, nullptr);
        }
        munmap(memory_, size_);
        memory_ = nullptr;
    }

    void* memory_ = nullptr;
    size_t size_ = 0;
    size_t page_ = 0;
};

thread_local CAltStack tlsAltStack;

uintptr_t StackLowAddress()
{
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0)
        return 0;
    void* address = nullptr;
    size_t size = 0;
    pthread_attr_getstack(&attributes, &address, &size);
    pthread_attr_destroy(&attributes);
    return reinterpret_cast<uintptr_t>(address);
}

// A fault is taken for a stack overflow when the stack pointer ran below the thread's stack, or
// the faulting access touched the guard area just beneath it.
bool NearStackLimit(uintptr_t address, uintptr_t stackPointer)
{
    if (tlsStackLow == 0)
        return false;
    const uintptr_t page = 4096;
    const uintptr_t low = tlsStackLow;
    // With low = 0x10000000, a stack pointer above 0x0F000000 and below 0x10001000 counts, and so
    // does a faulting address above 0x0FFF0000 and below 0x10001000. The wider range for the
    // pointer allows for a large frame that moved it far past the end at once.
    bool pointerBeyond = stackPointer < low + page && stackPointer + 16 * 1024 * 1024 > low;
    bool accessBeyond = address < low + page && address + 64 * 1024 > low;
    return pointerBeyond || accessBeyond;
}

uint32_t CodeFor(int signal, int signalCode, uintptr_t address, uintptr_t stackPointer)
{
    switch (signal) {
    case SIGSEGV: return NearStackLimit(address, stackPointer) ? kCodeStackOverflow : kCodeAccessViolation;
    case SIGBUS: return signalCode == BUS_ADRALN ? kCodeDatatypeMisalignment : kCodeInPageError;
    case SIGILL:
        return signalCode == ILL_PRVOPC || signalCode == ILL_PRVREG ? kCodePrivilegedInstruction
                                                                    : kCodeIllegalInstruction;
    default: break;
    }
    // Of the handled signals only SIGFPE gets this far. A code without a case of its own,
    // FPE_INTDIV among them, counts as an integer division by zero.
    switch (signalCode) {
    case FPE_INTOVF: return kCodeIntOverflow;
    case FPE_FLTDIV: return kCodeFltDivideByZero;
    case FPE_FLTOVF: return kCodeFltOverflow;
    case FPE_FLTUND: return kCodeFltUnderflow;
    case FPE_FLTRES: return kCodeFltInexactResult;
    case FPE_FLTINV: return kCodeFltInvalidOperation;
    case FPE_FLTSUB: return kCodeArrayBoundsExceeded;
    default: return kCodeIntDivideByZero;
    }
}

// x86-64 page-fault error code: bit 1 set for a write, bit 4 for an instruction fetch.
uint64_t AccessKind(uint64_t errorCode)
{
    // The fetch bit is tested first and wins over the write bit: 0x14 gives 8, 0x6 gives 1 and
    // 0x4, a read, gives 0.
    if (errorCode & 0x10)
        return 8;
    return (errorCode & 0x2) ? 1 : 0;
}

// Runs inside the signal handler, so it writes only to storage that exists already. Without the
// x86-64 registers the stack pointer keeps its initial value and the access kind comes out as 0,
// because errorCode stays 0.
void FillRecord(FaultRecord& record, int signal, const siginfo_t& info, const ucontext_t* context)
{
    record = FaultRecord{};
    record.signal = signal;
    record.signalCode = info.si_code;
    record.signalAddress = reinterpret_cast<uintptr_t>(info.si_addr);
    record.threadId = static_cast<int>(syscall(SYS_gettid));
    uint64_t errorCode = 0;
#if defined(__x86_64__)
    const greg_t* registers = context->uc_mcontext.gregs;
    for (int i = 0; i < kFaultRegisterCount && i < NGREG; ++i)
        record.registers[i] = static_cast<uint64_t>(registers[i]);
    record.instructionAddress = static_cast<uint64_t>(registers[REG_RIP]);
    record.stackPointer = static_cast<uint64_t>(registers[REG_RSP]);
    errorCode = static_cast<uint64_t>(registers[REG_ERR]);
#else
    (void)context;
    // For these two signals si_addr is the address of the instruction itself; for SIGSEGV and
    // SIGBUS it is the memory that was accessed.
    if (signal == SIGILL || signal == SIGFPE)
        record.instructionAddress = record.signalAddress;
#endif
    // Must follow the assignment of the stack pointer, by which CodeFor tells a stack overflow
    // from another access violation.
    record.code = CodeFor(signal, info.si_code, record.signalAddress, record.stackPointer);
    if (record.code == kCodeAccessViolation || record.code == kCodeInPageError) {
        record.parameterCount = 2;
        record.parameters[0] = AccessKind(errorCode);
        record.parameters[1] = record.signalAddress;
    }
    record.backtraceDepth = backtrace(record.backtrace, kFaultBacktraceDepth);
}

size_t SignalIndex(int signal)
{
    for (size_t i = 0; i < std::size(kSignals); ++i)
        if (kSignals[i] == signal)
            return i;
    // Not reached from OnFault, which is installed for the signals in kSignals alone.
    return 0;
}

// Outside every guard the fault is not ours to handle: the action that was there before ours
// (normally the default, which dumps core) takes it when the instruction runs again.
void PassOn(int signal, const siginfo_t& info)
{
    // Signal actions belong to the whole process, so from here on the earlier action holds for
    // this signal on every thread.
    sigaction(signal, &previousActions[SignalIndex(signal)], nullptr);
    if (info.si_code <= 0)
        raise(signal); // sent by a process, not raised by an instruction: it would not recur
}

void OnFault(int signal, siginfo_t* info, void* context)
{
    GuardFrame* top = tlsTop;
    // Codes of zero or below mark signals sent by software, such as SI_USER (0) from kill; jumping
    // out of the routine for one of those would blame it for a fault it did not have.
    if (!top || info->si_code <= 0) {
        PassOn(signal, *info);
        return;
    }
    FillRecord(tlsFault, signal, *info, static_cast<const ucontext_t*>(context));
    tlsHasFault = true;
    // The frame leaves the chain before the jump, so that a further fault goes to the guard
    // outside it and not to a frame already used.
    tlsTop = top->previous;
    siglongjmp(top->jump, 1);
}

// Does the work that must not wait for a fault: the first guard on a thread installs the handlers,
// gives the thread its signal stack and notes its stack limit. Later guards return at once.
void PrepareThread()
{
    if (tlsPrepared)
        return;
    InstallFaultHandlers();
    tlsAltStack.Ensure();
    tlsStackLow = StackLowAddress();
    tlsPrepared = true;
}

// Takes the frame off the chain however RunGuarded ends, also when a C++ exception leaves the
// routine. Otherwise tlsTop would point into a stack frame that is gone.
class CFrameRestore {
public:
    explicit CFrameRestore(GuardFrame* previous) : previous_(previous) { }
    CFrameRestore(const CFrameRestore&) = delete;
    CFrameRestore& operator=(const CFrameRestore&) = delete;
    ~CFrameRestore() { tlsTop = previous_; }

private:
    GuardFrame* previous_;
};

const char* SignalCodeName(int signal, int code)
{
    // Tested ahead of the signal because the kernel uses this code with several of them; on x86-64
    // an access to a non-canonical address arrives as SIGSEGV with SI_KERNEL.
    if (code == SI_KERNEL)
        return "SI_KERNEL";
    switch (signal) {
    case SIGSEGV: return code == SEGV_MAPERR ? "SEGV_MAPERR" : code == SEGV_ACCERR ? "SEGV_ACCERR" : "";
    case SIGBUS:
        return code == BUS_ADRALN   ? "BUS_ADRALN"
               : code == BUS_ADRERR ? "BUS_ADRERR"
               : code == BUS_OBJERR ? "BUS_OBJERR"
                                    : "";
    case SIGFPE:
        return code == FPE_INTDIV   ? "FPE_INTDIV"
               : code == FPE_INTOVF ? "FPE_INTOVF"
               : code == FPE_FLTDIV ? "FPE_FLTDIV"
               : code == FPE_FLTINV ? "FPE_FLTINV"
                                    : "";
    case SIGILL:
        return code == ILL_ILLOPC   ? "ILL_ILLOPC"
               : code == ILL_ILLOPN ? "ILL_ILLOPN"
               : code == ILL_PRVOPC ? "ILL_PRVOPC"
                                    : "";
    default: return "";
    }
}

std::string Hex(uint64_t value)
{
    // "0x", 16 digits and the terminator take 19 bytes; 0x2A becomes 0x000000000000002A.
    char text[24];
    std::snprintf(text, sizeof text, "0x%016llX", static_cast<unsigned long long>(value));
    return text;
}

void DescribeRegisters(std::ostringstream& out, const FaultRecord& fault)
{
#if defined(__x86_64__)
    // In the order of glibc's gregs array, which FillRecord copies index by index.
    static const char* const names[kFaultRegisterCount] = {
        "R8",  "R9",  "R10", "R11", "R12", "R13", "R14",    "R15", "RDI",    "RSI",     "RBP", "RBX",
        "RDX", "RAX", "RCX", "RSP", "RIP", "EFL", "CSGSFS", "ERR", "TRAPNO", "OLDMASK", "CR2"};
    out << "Registers:\n";
    for (int i = 0; i < kFaultRegisterCount; ++i)
        out << "  " << names[i] << " " << Hex(fault.registers[i]) << (i % 4 == 3 ? "\n" : "");
    out << "\n";
#else
    (void)out;
    (void)fault;
#endif
}

void DescribeBacktrace(std::ostringstream& out, const FaultRecord& fault)
{
    out << "Backtrace:\n";
    int depth = std::clamp(fault.backtraceDepth, 0, kFaultBacktraceDepth);
    // The array and its strings are one allocated block, so a single free releases both. When it
    // is null, the addresses are printed alone.
    char** symbols = backtrace_symbols(fault.backtrace, depth);
    for (int i = 0; i < depth; ++i) {
        out << "  #" << i << " " << Hex(reinterpret_cast<uintptr_t>(fault.backtrace[i]));
        if (symbols)
            out << " " << symbols[i];
        out << "\n";
    }
    std::free(symbols);
}

} // namespace

void InstallFaultHandlers()
{
    std::call_once(handlersInstalled, [] {
        // backtrace loads its unwinder on first use; do that now, not inside a handler.
        void* warmUp[1];
        backtrace(warmUp, 1);
        struct sigaction action { };
        action.sa_sigaction = OnFault;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        for (size_t i = 0; i < std::size(kSignals); ++i)
            sigaction(kSignals[i], &action, &previousActions[i]);
    });
}

// True when the routine returned, false when a fault ended it; *fault then points to this thread's
// own record. A fault leaves the routine by a jump, which runs no destructors for its local
// objects.
bool RunGuarded(void (*routine)(void*), void* context, const FaultRecord** fault)
{
    PrepareThread();
    GuardFrame frame;
    frame.previous = tlsTop;
    CFrameRestore restore(frame.previous);
    // Returns 0 when called directly and 1 when OnFault jumps back. The second argument saves the
    // signal mask: the kernel blocks a signal while its handler runs, and without the restored
    // mask the next fault of that kind would end the process.
    if (sigsetjmp(frame.jump, 1) != 0) {
        if (fault)
            *fault = &tlsFault;
        return false;
    }
    // The handler may see the frame only now that its jump buffer is filled. The fence keeps the
    // compiler from moving this store past the call of the routine.
    tlsTop = &frame;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    routine(context);
    return true;
}

const FaultRecord* LastFault()
{
    // A later guard that succeeds does not clear the record, so this may describe a fault from an
    // earlier call.
    return tlsHasFault ? &tlsFault : nullptr;
}

std::string DescribeFault(const FaultRecord& fault)
{
    std::ostringstream out;
    // Gives "SEGV" for SIGSEGV, without the prefix, and null for a number that is no signal.
    const char* abbreviation = sigabbrev_np(fault.signal);
    out << "Signal: SIG" << (abbreviation ? abbreviation : "?") << " (" << fault.signal << "), code "
        << fault.signalCode << " " << SignalCodeName(fault.signal, fault.signalCode) << "\n"
        << "Fault address: " << Hex(fault.signalAddress) << "\n"
        << "Instruction address: " << Hex(fault.instructionAddress) << "\n"
        << "Stack pointer: " << Hex(fault.stackPointer) << "\n"
        << "Thread: " << fault.threadId << "\n";
    DescribeRegisters(out, fault);
    DescribeBacktrace(out, fault);
    return out.str();
}

// The addresses of a backtrace change from run to run with the load addresses; this map tells
// which module lay where. Empty when the file cannot be opened.
std::string ReadProcessMap()
{
    std::ifstream maps("/proc/self/maps");
    return std::string(std::istreambuf_iterator<char>(maps), std::istreambuf_iterator<char>());
}

} // namespace platform
