/*
 * Wraps the dynamic loader and finds the running program's own path. Loading, lookup and unloading
 * signal failure by their return value and leave the reason in a per-thread string, which
 * LastModuleError copies out. The reason must therefore be read on the thread that failed, before
 * its next load or failing call replaces it.
 */
#include "platform/ModuleLoader.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <vector>

namespace platform {

namespace {
thread_local std::string lastError;

void RememberLoaderError()
{
    // dlerror gives out its text once and then forgets it, hence the copy.
    const char* text = dlerror();
    lastError = text ? text : "";
}
} // namespace

ModuleHandle LoadModule(const std::string& path)
{
    // RTLD_LOCAL keeps two builds of the same library (a test build beside the real one) from
    // answering each other's lookups.
    ModuleHandle module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        RememberLoaderError();
    else
        lastError.clear();
    return module;
}

void* FindModuleSymbol(ModuleHandle module, const char* name)
{
    if (!module || !name)
        return nullptr;
    dlerror();
    void* symbol = dlsym(module, name);
    if (!symbol) {
        RememberLoaderError();
        return nullptr;
    }
    link_map* own = nullptr;
    link_map* owner = nullptr;
    Dl_info info{};
    // dlsym also searches the libraries the module depends on. Comparing the module's link map
    // with that of the object holding the address turns away a symbol found in a dependency.
    if (dlinfo(module, RTLD_DI_LINKMAP, &own) != 0 ||
        dladdr1(symbol, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) == 0 || own != owner) {
        lastError = std::string(name) + ": not defined by the module itself";
        return nullptr;
    }
    return symbol;
}

bool UnloadModule(ModuleHandle module)
{
    if (!module)
        return true;
    if (dlclose(module) == 0)
        return true;
    RememberLoaderError();
    return false;
}

std::string LastModuleError()
{
    return lastError;
}

std::string ExecutablePath()
{
    // readlink does not say whether it cut the name, so grow until the answer fits.
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return {};
        // A full buffer may hold a cut name: of 4096 bytes, a length of 4096 is tried again with
        // 8192, while 4095 is accepted.
        if (static_cast<size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}

std::string ExecutableDirectory()
{
    std::string path = ExecutablePath();
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace platform
