#pragma once
// A test build of the library (LM64_HOSTILE) acts as code that took over the process through a
// parser bug would: on a file that starts with its marker it tries what the file asks for, and
// fails the identification with what became of each attempt. The program's confinement is
// tested against it; other builds have no such code.

#include <string>

namespace lm64 {

// True when the bytes start with the marker; report then says what each attempt gave.
bool ActOnHostileRequest(const std::string& head, std::string& report);

// The first bytes of a file, read through a descriptor or a path; empty when unreadable.
std::string HostileHeadOf(int fd);
std::string HostileHeadOf(const char* path);

} // namespace lm64
