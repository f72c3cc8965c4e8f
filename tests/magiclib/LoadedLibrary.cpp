/*
 * Opens lib_magic64.so from the test program's own folder and fills a table of function pointers
 * from its exports. Library() builds that table on first use, and the tests make their calls
 * through it. ReadExtended turns a cookie's latest results into plain strings, while RunProgram
 * supplies the output of a real program to compare them with.
 */
#include "LoadedLibrary.h"

#include "common/ChildProcess.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <stdexcept>

namespace {

// T is deduced from the slot, so each export takes the pointer type of its field; a missing one
// throws, so no slot is left null.
template <typename T>
void Bind(void* handle, const char* name, T& slot)
{
    slot = reinterpret_cast<T>(dlsym(handle, name));
    if (!slot)
        throw std::runtime_error(std::string("missing export ") + name);
}

} // namespace

std::string ExecutableFolder()
{
    char path[PATH_MAX] = {};
    // readlink adds no terminating NUL, so the string is built from the returned length.
    // "/opt/t/run" gives "/opt/t/"; a failure gives an empty string.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string s(path, n > 0 ? static_cast<size_t>(n) : 0);
    return s.substr(0, s.rfind('/') + 1);
}

LoadedLibrary::LoadedLibrary()
{
    handle = dlopen((ExecutableFolder() + "lib_magic64.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw std::runtime_error(dlerror());
    Bind(handle, "magic_open", open);
    Bind(handle, "magic_close", close);
    Bind(handle, "magic_load", load);
    Bind(handle, "magic_file", file);
    Bind(handle, "magic_buffer", buffer);
    Bind(handle, "magic_error", error);
    Bind(handle, "magic_setflags", setflags);
    Bind(handle, "magic_setparam", setparam);
    Bind(handle, "magic_getparam", getparam);
    Bind(handle, "magic_get_extended_results", extended);
    Bind(handle, "magic_interface", stream);
    Bind(handle, "magic_list_extended", list);
    Bind(handle, "magic_compile", compile);
    Bind(handle, "magic_check", check);
}

LoadedLibrary::~LoadedLibrary() = default; // stays loaded until the process ends

const LoadedLibrary& Library()
{
    static LoadedLibrary library;
    return library;
}

std::string RunProgram(const std::vector<std::string>& argv)
{
    // argv must hold at least the program name.
    std::string text = RunChild({.program = argv[0], .arguments = {argv.begin() + 1, argv.end()}}).out;
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

Identified ReadExtended(void* cookie, const char* answer)
{
    Identified id;
    id.answer = answer ? answer : "";
    // Zeroed first, so valid stays 0 if the call fills nothing in, and matches and encodings stay
    // empty.
    MagicExtendedResults r{};
    Library().extended(cookie, &r);
    for (uint32_t i = 0; r.valid && i < r.match_count; ++i)
        id.matches.push_back({r.matches[i].description ? r.matches[i].description : "", r.matches[i].mime_type,
                              r.matches[i].extensions});
    if (r.valid) {
        id.encoding1 = r.encoding1;
        id.encoding2 = r.encoding2;
        id.encoding3 = r.encoding3;
    }
    return id;
}
