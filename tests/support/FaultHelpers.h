#pragma once
// Routines that fault on purpose, kept out of the optimiser's sight (and out of the undefined-
// behaviour sanitizer's) so that each really executes the faulting instruction.

#include <cstdint>

#define VEMORIN_FAULTING [[gnu::noipa, gnu::no_sanitize("undefined")]]

namespace faults {

VEMORIN_FAULTING inline int ReadAt(const volatile int* address)
{
    return *address;
}

VEMORIN_FAULTING inline void WriteAt(volatile int* address)
{
    *address = 1;
}

VEMORIN_FAULTING inline int Divide(int dividend, int divisor)
{
    return dividend / divisor;
}

VEMORIN_FAULTING inline void IllegalInstruction()
{
    __builtin_trap();
}

inline volatile int recursionStop = -1;

VEMORIN_FAULTING inline int Recurse(int depth)
{
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (depth == recursionStop)
        return 0;
    return Recurse(depth + 1) + frame[0];
}

inline uintptr_t Address(const void* function)
{
    return reinterpret_cast<uintptr_t>(function);
}

} // namespace faults
