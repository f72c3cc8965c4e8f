// A file-manager plug-in for the integration tests: its registration entry points write their
// name to the file $VEMORIN_SHELLEXT_LOG and return $VEMORIN_SHELLEXT_RESULT (0 when unset),
// so that a test can have the registration succeed or fail.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

int32_t Answer(const char* entry)
{
    if (const char* log = std::getenv("VEMORIN_SHELLEXT_LOG")) {
        if (std::FILE* file = std::fopen(log, "a")) {
            std::fprintf(file, "%s\n", entry);
            std::fclose(file);
        }
    }
    const char* result = std::getenv("VEMORIN_SHELLEXT_RESULT");
    return result ? static_cast<int32_t>(std::strtol(result, nullptr, 0)) : 0;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int32_t DllRegisterServer()
{
    return Answer("DllRegisterServer");
}

extern "C" __attribute__((visibility("default"))) int32_t DllUnregisterServer()
{
    return Answer("DllUnregisterServer");
}
