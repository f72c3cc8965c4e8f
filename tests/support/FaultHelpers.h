#pragma once
// Routines that fault on purpose, kept out of the optimiser's sight so that each really executes
// the faulting instruction.

#include <cstdint>

namespace faults {

[[gnu::noipa]] inline int ReadAt(const volatile int* address)
{
    return *address;
}

[[gnu::noipa]] inline void WriteAt(volatile int* address)
{
    *address = 1;
}

[[gnu::noipa]] inline int Divide(int dividend, int divisor)
{
    return dividend / divisor;
}

[[gnu::noipa]] inline void IllegalInstruction()
{
    __builtin_trap();
}

inline volatile int recursionStop = -1;

[[gnu::noipa]] inline int Recurse(int depth)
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
