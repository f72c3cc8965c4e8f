#pragma once
// Loading shared libraries at run time and finding the program's own executable. Libraries that
// are not always present (the magic library above all) are opened by path and their functions
// looked up by name, so that a missing one disables only the feature that needs it.

#include <string>

namespace platform {

using ModuleHandle = void*;

// Opens the library at path with every symbol bound at once, so that a missing dependency is
// reported here rather than at the first call. Null on failure; LastModuleError() says why.
ModuleHandle LoadModule(const std::string& path);

// The address of an export that the module itself defines, or null. A symbol that only one of the
// module's dependencies provides does not count: a system library of the same family could
// otherwise stand in for a missing export with a different contract.
void* FindModuleSymbol(ModuleHandle module, const char* name);

// Closes a module opened by LoadModule; true also for a null handle.
bool UnloadModule(ModuleHandle module);

// The loader's text for the last failure of this thread, empty when there is none.
std::string LastModuleError();

// The full path of the running executable, empty when the system cannot tell.
std::string ExecutablePath();

// The executable's folder, up to and including its last "/"; empty when unknown.
std::string ExecutableDirectory();

} // namespace platform
